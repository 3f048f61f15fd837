#include "interfaces/prodinfo/prodinfo.h"

#ifndef DBU_PRODUCT_BUILD_NUMBER
#error "DBU_PRODUCT_BUILD_NUMBER comes from the CMake cache variable of the same name"
#endif

int BuildNumber::GetBuildNumber() {
    return DBU_PRODUCT_BUILD_NUMBER;
}
