# Unity builds: a library's files compiled a few at a time as one, so the headers are read and
# the inline code they hold is compiled once per batch rather than once per file; a third less
# compiler time for the program. Files whose file-local names (an anonymous namespace's
# Column, bold, makeJob, usage...) clash with another file's of the same library are compiled on
# their own. ./run and ./test's normal build use it, so a new clash fails ./test; ./run then
# builds file by file.
option(VARNOK_UNITY "Compile each library's files in batches" OFF)
set(VARNOK_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")
set(VARNOK_UNITY_ALONE
  src/reports/engine/ReportLayout.cpp
  src/reports/MovementReports.cpp src/reports/SumRep.cpp src/reports/MoneyRepForm.cpp src/reports/PriceLists.cpp
  src/printing/NakladForm.cpp src/printing/OrderForm.cpp
  tools/ReportCommand.cpp tools/ImportCommand.cpp)

function(varnok_unity)
  if(NOT VARNOK_UNITY)
    return()
  endif()
  set(targets)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNOK_UNITY_BATCH})
      list(APPEND targets ${t})
    endif()
  endforeach()
  foreach(f IN LISTS VARNOK_UNITY_ALONE)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} TARGET_DIRECTORY ${targets}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
