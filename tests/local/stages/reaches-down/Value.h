#pragma once

#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
