if(DBU_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DBU_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(DBU_SANITIZE)
    message(FATAL_ERROR "DBU_BUILD_FUZZ brings its own sanitizers: leave DBU_SANITIZE off")
  endif()
  # Coverage for libFuzzer in every library; the fuzz targets alone link its main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
