# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DSOURCE=file -DDESTINATION=file -P copy_if_absent.cmake
# Copies SOURCE to DESTINATION only when DESTINATION does not exist; an existing file, whatever it
# holds, is left as it is.
if(NOT EXISTS "${DESTINATION}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
endif()
