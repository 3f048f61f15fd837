#pragma once

#include <memory>

#include "interfaces/rowreader/rowreader.h"
#include "libs/sqlstore/engine/Engine.h"

struct rowreader::CConnection::Impl {
    std::unique_ptr<sqlstore::engine::Connection> connection;
};
