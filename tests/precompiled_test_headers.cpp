// Anchors the test programs' shared precompiled headers (cmake/HalvexTesting.cmake); runs no tests.
