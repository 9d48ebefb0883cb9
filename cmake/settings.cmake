# Shared compile settings for every target of the project.
add_library(ktav_settings INTERFACE)
target_compile_options(ktav_settings INTERFACE
  -Wall -Wextra -Wpedantic $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
if(KTAV_WERROR)
  target_compile_options(ktav_settings INTERFACE -Werror)
endif()
target_compile_definitions(ktav_settings INTERFACE
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
