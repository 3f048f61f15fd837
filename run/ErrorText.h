#pragma once

#include "platform/afx/CString.h"

// The one place where an error of any of the program's kinds becomes the text a person is
// shown. Called inside a catch block: the exception in flight is described and, where it
// travelled by pointer, deleted.
CString CurrentErrorText();
