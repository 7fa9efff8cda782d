# Binary resources compiled into vorn_core.
vorn_embed_resources(vorn_core NAMESPACE vesk::BinaryData HEADER VeskBinaryData.h FILES
    "${CMAKE_SOURCE_DIR}/vesk/resources/Nunito_600SemiBold.ttf"
    "${CMAKE_SOURCE_DIR}/vesk/resources/check.svg"
    "${CMAKE_SOURCE_DIR}/vesk/resources/chevron_down.svg"
    "${CMAKE_SOURCE_DIR}/vesk/resources/chevron_up.svg"
    "${CMAKE_SOURCE_DIR}/vesk/resources/pen.svg")

# The framework's colour themes and top-bar icons.
vorn_embed_resources(vorn_core NAMESPACE quorvane::BinaryData HEADER QuorvaneBinaryData.h FILES
    "${CMAKE_SOURCE_DIR}/quorvane/resources/themes/Default.json"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/themes/Ice.json"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/themes/Night.json"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/themes/TwentyTwenty.json"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/chevron_left.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/chevron_right.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/floppy.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/question.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/refresh.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/cog.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/power.svg"
    "${CMAKE_SOURCE_DIR}/quorvane/resources/icons/table.svg")

# The product editor's icons.
vorn_embed_resources(vorn_core NAMESPACE VornBinaryData HEADER VornBinaryData.h FILES
    "${CMAKE_SOURCE_DIR}/Plugins/Vorn/Resources/section_enable.svg"
    "${CMAKE_SOURCE_DIR}/Plugins/Vorn/Resources/section_link.svg")
