# cmake -DSTAGE=name -DFOLDER=path -P CheckStage.cmake: the stage check on one folder.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/TsqlStages.cmake)
dbu_tsql_check_includes(${STAGE} ${FOLDER})
message(STATUS "stage ${STAGE}: no include reaches up")
