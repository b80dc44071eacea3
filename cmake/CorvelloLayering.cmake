# The foundation library must stay free of QtGui and QtWidgets: it is linked
# into command-line tools and tests that have no display. Two guards:
#  1. a configure-time scan of its sources for GUI includes;
#  2. a check of its link interface once the target is defined.

function(corvello_forbid_gui_includes dir)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    foreach(_f IN LISTS _srcs)
        file(STRINGS "${_f}" _bad REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui|QtWidgets|QtPrintSupport)/?|^[ \t]*#[ \t]*include[ \t]*[<\"](QWidget|QApplication|QGuiApplication|QPainter|QImage|QFont|QColor|QPixmap|QMessageBox)[>\"]")
        if(_bad)
            message(FATAL_ERROR "${_f}: lib/core must not include QtGui or QtWidgets headers: ${_bad}")
        endif()
    endforeach()
endfunction()

function(corvello_forbid_gui_links target)
    get_target_property(_libs ${target} LINK_LIBRARIES)
    get_target_property(_ilibs ${target} INTERFACE_LINK_LIBRARIES)
    foreach(_l IN LISTS _libs _ilibs)
        if(_l MATCHES "Qt6?::(Gui|Widgets|PrintSupport)")
            message(FATAL_ERROR "${target} must not link ${_l}")
        endif()
    endforeach()
endfunction()

# Sources are globbed; when a merge adds a header with Q_OBJECT, moc must run
# again even though the autogen stamp is newer than the header (the stamp's
# rule only knows the headers moc saw last time). When the header list differs
# from the last configure, the stamp is removed, so moc runs at the next build.
function(corvello_automoc_headers target)
    set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt")
    string(REPLACE ";" "\n" _content "${ARGN}")
    set(_old "")
    if(EXISTS "${_list}")
        file(READ "${_list}" _old)
    endif()
    if(NOT _old STREQUAL "${_content}\n")
        file(WRITE "${_list}" "${_content}\n")
        file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    endif()
endfunction()
