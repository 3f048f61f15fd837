#pragma once

#include <string>

namespace dbu::localserver {

// A statement's text as the server may log it: the password literals of CREATE LOGIN and
// ALTER LOGIN (PASSWORD = '...', OLD_PASSWORD = '...') and every other occurrence of them
// hidden as the upgrade's log hides passwords; a text that cannot be read is not shown.
std::string MaskStatementPasswords(const std::string& text);

}  // namespace dbu::localserver
