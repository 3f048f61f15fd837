# Strict warnings for our own code only; third-party headers come in as SYSTEM.
# GCC 12 at -O3 reports -Wrestrict inside libstdc++ for `"text" + std::string` (a known false
# positive of that compiler), so optimised builds keep it a warning there.
function(dbu_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

# One static library per folder, with the warnings set.
function(dbu_library name)
  add_library(${name} STATIC ${ARGN})
  dbu_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
