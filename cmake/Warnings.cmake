# Strict warnings for our own code only; third-party headers come in as SYSTEM.
function(dbu_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One static library per folder, with the warnings set.
function(dbu_library name)
  add_library(${name} STATIC ${ARGN})
  dbu_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
