# The local engine's T-SQL stages, from the bottom up: a stage includes only its own headers
# and those of the stages below it.
set(DBU_TSQL_STAGES errors types syntax bind functions translate catalog exec)

# Fails the configure step when a file in folder (of the given stage) includes a header of a
# stage above it, or of a folder that is no stage.
function(dbu_tsql_check_includes stage folder)
  list(FIND DBU_TSQL_STAGES ${stage} level)
  if(level EQUAL -1)
    message(FATAL_ERROR "${stage} is not one of the stages: ${DBU_TSQL_STAGES}")
  endif()
  file(GLOB files ${folder}/*.h ${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"libs/sqlstore/local/tsql/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"(libs/sqlstore/local/tsql/([a-z]+)/[^\"]*)\"" _ "${line}")
      set(header "${CMAKE_MATCH_1}")
      list(FIND DBU_TSQL_STAGES "${CMAKE_MATCH_2}" used)
      if(used EQUAL -1 OR used GREATER level)
        list(SUBLIST DBU_TSQL_STAGES 0 ${level} lower)
        list(JOIN lower ", " lower)
        message(FATAL_ERROR "${file} includes ${header}; the ${stage} stage may use only itself and the "
                            "stages below it (${lower})")
      endif()
    endforeach()
  endforeach()
endfunction()
