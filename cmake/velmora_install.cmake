# What `cmake --install` puts under the prefix, the way desktops find a
# program: the binary, its menu entry, its icon in the hicolor theme and its
# AppStream description. One id names all three.
include(GNUInstallDirs)

if(NOT TARGET velmora)
  return()
endif()

set(VL_APP_ID com.quorvell.Velmora)
install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/${VL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/${VL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "${VL_APP_ID}.png")
