#pragma once

#include <stdexcept>

namespace dbu::schemagen {

// A description that cannot be read or turned into scripts; the text says why.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace dbu::schemagen
