# SPDX-License-Identifier: BSD-3-Clause
# Run by CPack once the kit is staged, before it is zipped: SHA256SUMS over
# every file of the kit, in the format of sha256sum (check with
# "sha256sum -c SHA256SUMS" in the kit's folder, or certutil -hashfile).
set(kit "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE files RELATIVE "${kit}" "${kit}/*")
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
set(sums "")
foreach(f IN LISTS files)
  file(SHA256 "${kit}/${f}" hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE "${kit}/SHA256SUMS" "${sums}")
