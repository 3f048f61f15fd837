#pragma once

#include <initializer_list>
#include <string_view>

#include "libs/sqlstore/local/tsql/errors/ServerError.h"

namespace sqlstore::local::tsql::errors {

// One error of the catalogue: the text's %1, %2 ... take the factory's arguments in order.
struct ErrorEntry {
    long number;
    int severity;
    int state;
    const char* sqlState;
    Scope scope;
    const char* text;
};

// The entry's error with its arguments in place (an argument is never read as a template).
ServerError Raise(const ErrorEntry& entry, std::initializer_list<std::string_view> arguments = {});

}  // namespace sqlstore::local::tsql::errors
