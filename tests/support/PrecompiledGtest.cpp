// The source of the object libraries that make the test targets' precompiled gtest header
// (px_add_test_pch in tests/CMakeLists.txt): they need one source; nothing links its object.
