# The layers below the widgets stay free of QtGui and QtWidgets: lib/core is
# linked into command-line tools and tests that have no display, and the
# bookkeeping model (app/model) is tested headless. Two guards, both at
# configure time:
#  1. a scan of a folder's sources for GUI includes;
#  2. a check of a target's link interface, followed through the targets it
#     links (so linking the widget framework kdui is refused as well).

set(CORVELLO_GUI_INCLUDE_REGEX
    "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui|QtWidgets|QtPrintSupport)/?|^[ \t]*#[ \t]*include[ \t]*[<\"](QWidget|QApplication|QGuiApplication|QPainter|QImage|QFont|QFontMetrics|QColor|QPixmap|QMessageBox|QAbstractButton|QLineEdit|QListWidget|QMenu|QMenuBar|QStackedWidget|QScrollArea|QGroupBox|QCheckBox)[>\"]")

# corvello_forbid_gui_includes(<folder> [LAYER <name>])
function(corvello_forbid_gui_includes dir)
    cmake_parse_arguments(ARG "" "LAYER" "" ${ARGN})
    if(NOT ARG_LAYER)
        set(ARG_LAYER "lib/core")
    endif()
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    foreach(_f IN LISTS _srcs)
        file(STRINGS "${_f}" _bad REGEX "${CORVELLO_GUI_INCLUDE_REGEX}")
        if(_bad)
            message(FATAL_ERROR "${_f}: ${ARG_LAYER} must not include QtGui or QtWidgets headers: ${_bad}")
        endif()
    endforeach()
endfunction()

# Walks the link libraries of a target and of every target it links.
function(_corvello_collect_links target out)
    set(_seen "")
    set(_todo "${target}")
    set(_all "")
    while(_todo)
        list(POP_FRONT _todo _t)
        if(_t IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen "${_t}")
        set(_libs "")
        set(_ilibs "")
        get_target_property(_type ${_t} TYPE)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_libs ${_t} LINK_LIBRARIES)
        endif()
        get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
        foreach(_l IN LISTS _libs _ilibs)
            if(NOT _l OR _l MATCHES "-NOTFOUND$")
                continue()
            endif()
            # $<LINK_ONLY:x> and other wrappers: look at what they name.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
            list(APPEND _all "${_l}")
            if(TARGET "${_l}")
                list(APPEND _todo "${_l}")
            endif()
        endforeach()
    endwhile()
    set(${out} "${_all}" PARENT_SCOPE)
endfunction()

# corvello_forbid_gui_links(<target>): stops the configure when the target
# links, directly or through another target, QtGui, QtWidgets, QtPrintSupport
# or the widget framework.
function(corvello_forbid_gui_links target)
    _corvello_collect_links(${target} _libs)
    foreach(_l IN LISTS _libs)
        if(_l MATCHES "Qt6?::(Gui|Widgets|PrintSupport)$" OR _l MATCHES "^kdui(_printer|_common)?$")
            message(FATAL_ERROR "${target} must not link ${_l} (it stays free of QtGui and QtWidgets)")
        endif()
    endforeach()
endfunction()

# Row-store fields are written with the table format's own encoder
# (kdUTF8: one UTF-16 unit at a time); QString::toUtf8 writes a character
# outside the BMP as 4 bytes, so a table's bytes would depend on which code
# path wrote the row. corvello_forbid_qt_utf8(<folder> ALLOW <files...>)
# refuses toUtf8/fromUtf8 in the folder's sources except in the files
# allowed (texts for the terminal, which wants real UTF-8).
function(corvello_forbid_qt_utf8 dir)
    cmake_parse_arguments(ARG "" "" "ALLOW" ${ARGN})
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    foreach(_f IN LISTS _srcs)
        get_filename_component(_name "${_f}" NAME)
        if(_name IN_LIST ARG_ALLOW)
            continue()
        endif()
        file(STRINGS "${_f}" _bad REGEX "(toUtf8|fromUtf8)[ \t]*\\(")
        if(_bad)
            message(FATAL_ERROR "${_f}: row fields are encoded by the table format (WideToUtf8, WriteTextFields), never by QString::toUtf8: ${_bad}")
        endif()
    endforeach()
endfunction()

# Sources are listed by hand in each CMakeLists: a file is built because a
# list names it, and moc sees exactly the headers listed. A source or header
# in the folder that no list names is a mistake (often a merge that brought a
# new unit): the configure stops and names it.
# corvello_check_listed(<folder> <files named by the lists...>)
function(corvello_check_listed dir)
    file(GLOB _present RELATIVE "${dir}" "${dir}/*.cpp" "${dir}/*.h")
    foreach(_f IN LISTS _present)
        if(NOT _f IN_LIST ARGN)
            message(FATAL_ERROR "${dir}/${_f} is in no source list: add it to ${dir}/CMakeLists.txt")
        endif()
    endforeach()
    foreach(_f IN LISTS ARGN)
        if(NOT EXISTS "${dir}/${_f}")
            message(FATAL_ERROR "${dir}/CMakeLists.txt lists ${_f}, which is not there")
        endif()
    endforeach()
endfunction()
