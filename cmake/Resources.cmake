# Binary resources compiled into vorn_core.
vorn_embed_resources(vorn_core NAMESPACE vesk::BinaryData HEADER VeskBinaryData.h FILES
    "${CMAKE_SOURCE_DIR}/vesk/resources/Nunito_600SemiBold.ttf"
    "${CMAKE_SOURCE_DIR}/vesk/resources/check.svg"
    "${CMAKE_SOURCE_DIR}/vesk/resources/chevron_down.svg"
    "${CMAKE_SOURCE_DIR}/vesk/resources/chevron_up.svg")
