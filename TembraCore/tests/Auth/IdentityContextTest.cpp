#include "TembraCore/Auth/IdentityContext.h"

#include <gtest/gtest.h>

namespace TembraCore {
namespace {

// The seven fields in their stated order (designated initialisers refuse any other order), and
// equality that sees each of them.
TEST(IdentityContext, ComparesEveryOneOfItsSevenFields) {
    const IdentityContext identity{.accountId = "acc",
                                   .accountPrimaryUserSub = "primary",
                                   .userSub = "sub",
                                   .provider = "google",
                                   .deviceId = "device",
                                   .installId = "install",
                                   .role = "owner"};
    std::string IdentityContext::*fields[] = {
        &IdentityContext::accountId, &IdentityContext::accountPrimaryUserSub,
        &IdentityContext::userSub,   &IdentityContext::provider,
        &IdentityContext::deviceId,  &IdentityContext::installId,
        &IdentityContext::role};
    EXPECT_EQ(IdentityContext(identity), identity);
    for (auto field : fields) {
        IdentityContext changed = identity;
        changed.*field += "x";
        EXPECT_NE(changed, identity);
    }
}

}  // namespace
}  // namespace TembraCore
