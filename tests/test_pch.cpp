// SPDX-License-Identifier: BSD-3-Clause
// The object library that the test programs' precompiled header is built in
// (talven_test_pch_library, cmake/TalvenTargets.cmake). It has no code of its own.
