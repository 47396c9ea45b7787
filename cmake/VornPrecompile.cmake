# Precompiled headers: a target of several files compiles the Qt and standard headers that most of
# its files include once, with its own flags (a precompiled header is only used by compilations
# whose definitions and code-generation flags match it, so each target makes its own).
#
# vorn_precompile(<target> STD|CORE|GUI|WIDGETS [GTEST])
#   STD: standard headers only; CORE adds Qt Core, GUI Qt Gui, WIDGETS Qt Widgets (each level
#   includes the ones before it); GTEST adds GoogleTest and GoogleMock.
option(VORN_PCH "Precompile the common Qt and standard headers of each library and test" OFF)

set(VORN_PCH_STD <algorithm> <functional> <memory> <optional> <vector> <string> <utility>)
set(VORN_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer> <QRegularExpression>
  <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>)
set(VORN_PCH_GUI
  <QColor> <QFont> <QGuiApplication> <QImage> <QKeyEvent> <QPainter> <QTextCursor> <QTextDocument>)
set(VORN_PCH_WIDGETS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
  <QMenu> <QPushButton> <QVBoxLayout> <QWidget>)
set(VORN_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

function(vorn_precompile target level)
  if(NOT VORN_PCH)
    return()
  endif()
  cmake_parse_arguments(A "GTEST" "" "" ${ARGN})
  set(headers ${VORN_PCH_STD})
  if(level STREQUAL "CORE" OR level STREQUAL "GUI" OR level STREQUAL "WIDGETS")
    list(APPEND headers ${VORN_PCH_CORE})
  endif()
  if(level STREQUAL "GUI" OR level STREQUAL "WIDGETS")
    list(APPEND headers ${VORN_PCH_GUI})
  endif()
  if(level STREQUAL "WIDGETS")
    list(APPEND headers ${VORN_PCH_WIDGETS})
  endif()
  if(A_GTEST)
    list(APPEND headers ${VORN_PCH_GTEST})
  endif()
  # C files of a mixed target compile without it. The closing bracket of a system include is
  # written $<ANGLE-R> so that it does not end the generator expression.
  foreach(h IN LISTS headers)
    string(REGEX REPLACE "^<(.*)>$" "\\1" name "${h}")
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<${name}$<ANGLE-R>>")
  endforeach()
endfunction()
