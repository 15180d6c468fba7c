# Precompiled headers. Most of a build's time went into parsing the same Qt headers again in
# every file; each library now loads them from one of two precompiled headers instead.
#   core     QtCore and the standard library, for the libraries below the windows
#   widgets  that and the QtGui/QtWidgets headers the windows use
# A library reuses the precompiled header of a holder target built with the same flags; GCC
# refuses one made with a Qt module's define that the library lacks, so a library takes a
# holder whose Qt modules it links all of. The sanitized build leaves them off (./test), so that
# a file relying on a header it does not include itself still fails somewhere.
option(VARNOK_PCH "Precompile the Qt headers most files include" ON)
if(VARNOK_FUZZ)
  set(VARNOK_PCH OFF) # clang checks the defines strictly; the fuzzers are few files anyway
endif()

set(VARNOK_PCH_CORE
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QLocale> <QObject>
  <QPointer> <QRegularExpression> <QString> <QStringList> <QTextStream> <QVariant> <QVector>
  <algorithm> <cmath> <functional> <map> <memory> <optional> <vector>)
set(VARNOK_PCH_WIDGETS ${VARNOK_PCH_CORE}
  <QApplication> <QCheckBox> <QDateEdit> <QFileDialog> <QGridLayout> <QHBoxLayout>
  <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMainWindow> <QMessageBox> <QPainter>
  <QPushButton> <QScreen> <QTableView> <QVBoxLayout> <QWidget>)

if(VARNOK_PCH)
  # The holders compile one empty file each; their own build is the precompiled header.
  foreach(kind core widgets)
    add_library(varnok_pch_${kind} OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/empty.cpp)
    string(TOUPPER ${kind} KIND)
    target_precompile_headers(varnok_pch_${kind} PRIVATE ${VARNOK_PCH_${KIND}})
    set_target_properties(varnok_pch_${kind} PROPERTIES AUTOMOC OFF)
  endforeach()
  target_link_libraries(varnok_pch_core PRIVATE Qt6::Core)
  target_link_libraries(varnok_pch_widgets PRIVATE Qt6::Widgets)
endif()

# varnok_precompile(core|widgets TARGET...): the named targets that exist take that header.
function(varnok_precompile kind)
  if(NOT VARNOK_PCH)
    return()
  endif()
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_precompile_headers(${t} REUSE_FROM varnok_pch_${kind})
    endif()
  endforeach()
endfunction()
