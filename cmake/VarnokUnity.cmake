# Unity builds: a library's files compiled a few at a time as one, so the headers are read and
# the inline code they hold is compiled once per batch rather than once per file; a third less
# compiler time for the program. Every build does it by default, so that what the tests run is
# what ./run builds.
#
# The batches are named here, file by file, rather than cut from each folder's list: two files of
# one batch must not define the same file-local name (static, or in an anonymous namespace), and
# a cut list would move files between batches whenever one is added. A file not named here is
# compiled on its own, so a new file never breaks the build. Should an edit give two files of a
# batch the same file-local name, the build fails with "redefinition of ..." in a Unity/ file:
# rename one, or move a file out of its batch. ./test's sanitized build goes file by file, so that
# a file leaning on the includes of a neighbour in its batch fails there.
option(VARNOK_UNITY "Compile each library's files in batches" ON)
if(VARNOK_FUZZ)
  set(VARNOK_UNITY OFF) # clang's build of the few files the fuzzers need
endif()

# varnok_unity_batch(TARGET DIR NAME...): DIR/NAME.cpp of TARGET (DIR from the top folder) are
# compiled as one. A name whose file is gone is passed over.
function(varnok_unity_batch target dir)
  if(NOT VARNOK_UNITY OR NOT TARGET ${target})
    return()
  endif()
  set(files)
  foreach(name IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/${name}.cpp)
      list(APPEND files ${PROJECT_SOURCE_DIR}/${dir}/${name}.cpp)
    endif()
  endforeach()
  list(LENGTH files n)
  if(n LESS 2)
    return()
  endif()
  list(GET ARGN 0 first)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${first})
endfunction()

# Compiled on their own for the names they share with another file of their library:
#   dataset/Table (quoted), engine/ReportLayout (its State holds file-local types), the report
#   windows MoneyRepForm, MovementReports, PriceLists and SumRep (Column, bold, arial),
#   printing's NakladForm and OrderForm (makeJob, titleBand), the CLI's CopyCommand, ImportCommand
#   and ReportCommand (usage, parse, quoted).
varnok_unity_batch(varnok_dataset src/data/dataset DataSource Database DatabaseBackup DatabaseLock
  Dataset Field KeyPaging)
varnok_unity_batch(varnok_dataset src/data/dataset PgEngine PgSql Query RunAction SqliteEngine
  TextSearch)
varnok_unity_batch(varnok_data src/data Dat_mod1 GoodsImport Graf_mod PrintMod Res_mod)
varnok_unity_batch(varnok_data src/data Schema SchemaUpgrade SheetReader ZipArchive)
varnok_unity_batch(varnok_documents src/documents AmountInWords DocumentRules)
varnok_unity_batch(varnok_widgets src/widgets DBGrid DBGridModel DataControls ErrorBox FieldInput)
varnok_unity_batch(varnok_widgets src/widgets FindBar Forms GridExport Keyboard TypeAhead)
varnok_unity_batch(varnok_report_engine src/reports/engine CsvWriter DisplayMask Expression
  ReportDefinition ReportFile ReportPages)
varnok_unity_batch(varnok_report_engine src/reports/engine ReportPreview ReportRender ReportTable
  TextMeasurer UserSettings XlsxWriter)
varnok_unity_batch(varnok_reports src/reports DatasetReader Dispatch FinSelForm GridSpreadsheet
  KartRepForm PartnerSelection)
varnok_unity_batch(varnok_reports src/reports ReportRunner SelClientForm SelPostavForm
  SelPrintForm SelectionList SelectionSupport)
varnok_unity_batch(varnok_printing src/printing CheckFaktForm KassaForms)
varnok_unity_batch(varnok_books src/books BookSupport FindScopes FirmaForm PartnerBooks
  PartnerForm TovarForm)
varnok_unity_batch(varnok_pickers src/pickers DeclFrom PickerSupport PostavSelectForm SelectClient
  SelectTovar)
varnok_unity_batch(varnok_app src/app AboutForm Application CommandLine MainForm Picture StartForm)
varnok_unity_batch(varnok_cli tools Cli InitCommand DemoCommand DemoWriter SampleData)
varnok_unity_batch(varnok_cli tools BigData CheckCommand CheckDatabase SafetyCommands PrintCommand)
