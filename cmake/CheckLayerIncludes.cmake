# Refuses an include that goes the wrong way between the layers.
#   cmake -D SOURCE_DIR=<tree> [-D STAMP=<file>] -P CheckLayerIncludes.cmake
# Every `#include "..."` of a layer's folder and its subfolders, and every
# `#include <...>` of one of the tree's own folders (the tree's root is on
# the include path, so `<run/console/X.h>` finds the console's header too),
# must name a file of that layer or of a layer below it; a layer's tests
# (tests/<folder>) may also include the test helpers of those layers and
# tests/error_text.h.  The program's own folders (app/, tests/cli, bench/)
# use every layer and are not checked.
# Fails, naming each offending line, when one does not; writes STAMP when
# all pass, so that the build runs the check only after a source changed.

# Each layer, then the folders it may include from, lowest first.  formats/
# holds the headers generated from the external formats' descriptions, which
# the results layer's writers take their names and versions from.
set(layers
  "kit:kit"
  "model:kit,model"
  "network:kit,model,network"
  "run/config:kit,run/config"
  "run/results:kit,run/config,formats,run/results"
  "run/console:kit,run/config,formats,run/results,run/console"
  "run/browser:kit,run/config,formats,run/results,run/console,run/browser")

# The tree's own folders, which an include in angle brackets may name too.
set(tree_folders "kit|model|network|run|app|formats|tests|bench")

set(refused "")
foreach(layer_rule ${layers})
  string(REPLACE ":" ";" parts "${layer_rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 layer)
  list(SUBLIST parts 1 -1 allowed)
  foreach(place "${layer}" "tests/${layer}")
    set(roots ${allowed})
    if(place MATCHES "^tests/")
      foreach(a ${allowed})
        list(APPEND roots "tests/${a}")
      endforeach()
      list(APPEND roots "tests/error_text.h")
      # The model's tests build their modules with the interfaces that the
      # network registers them with (a header of tables, no code).
      if(layer STREQUAL "model")
        list(APPEND roots "network/ModuleInterfaces.h")
      endif()
    endif()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${place}/*.h" "${SOURCE_DIR}/${place}/*.cc")
    foreach(f ${files})
      file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" target "${line}")
        set(written "\"${target}\"")
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<")
          # A system or library header (<vector>, <gtest/gtest.h>) is no layer's.
          if(NOT target MATCHES "^(${tree_folders})/")
            continue()
          endif()
          set(written "<${target}>")
        endif()
        # A file beside the includer (no folder) belongs to its layer.
        if(NOT target MATCHES "/")
          continue()
        endif()
        # A folder's own files only: run/config admits no run/config/x/.
        string(REGEX REPLACE "/[^/]*$" "" target_dir "${target}")
        list(FIND roots "${target_dir}" in_dir)
        list(FIND roots "${target}" is_file)
        if(in_dir EQUAL -1 AND is_file EQUAL -1)
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
          string(APPEND refused "  ${rel}: #include ${written} (${layer} may include ${allowed})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(refused)
  message(FATAL_ERROR "Includes against the layers (each layer uses only those below it):\n${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
