/*
 * Registers the loader's start-up and shutdown with GoogleTest during static initialisation.
 */
#include "fldr_test_env.h"

namespace {

const ::testing::Environment* const kLoaderEnv =
    ::testing::AddGlobalTestEnvironment(new fldr_test::LoaderEnv);

}  // namespace
