#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonarith/Logging/AppLogger.h"
#include "Sonarith/Models/ModelNames.h"
#include "Sonarith/tests/Support/ScopedEnvironment.h"

namespace model_registry_test {

using namespace Sonarith;
using Sonarith::Testing::ScopedEnvironment;

TEST(ModelRegistryTest, TheDiarizerRowDerivesItsHubAndLocalNames) {
    EXPECT_EQ(Repo::diarizer.rawValue(), "Velamund/speaker-diarization-coreml");
    EXPECT_EQ(Repo::diarizer.name(), "speaker-diarization-coreml");
    EXPECT_EQ(Repo::diarizer.remotePath(), "Velamund/speaker-diarization-coreml");
    EXPECT_FALSE(Repo::diarizer.subPath());
    EXPECT_EQ(Repo::diarizer.folderName(), "speaker-diarization");
}

TEST(ModelRegistryTest, OnlyTheExactOfflineVariantGetsTheOfflineSet) {
    const std::set<std::string> online{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"};
    const std::set<std::string> offline{"Segmentation.mlmodelc", "FBank.mlmodelc",
                                        "Embedding.mlmodelc", "PldaRho.mlmodelc",
                                        "plda-parameters.json"};
    const struct {
        std::optional<std::string> variant;
        std::set<std::string> expected;
    } cases[] = {{std::nullopt, online}, {"offline", offline}, {"Offline", online}, {"", online}};
    for (const auto& item : cases)
        EXPECT_EQ(ModelNames::getRequiredModelNames(Repo::diarizer, item.variant), item.expected)
            << item.variant.value_or("(none)");
}

TEST(ModelRegistryTest, AddressesJoinTheBaseAsWrittenInTheEnvironment) {
    ScopedEnvironment environment;
    environment.clear("REGISTRY_URL");
    environment.clear("MODEL_REGISTRY_URL");
    EXPECT_EQ(ModelRegistry::baseURL().rfind("https://", 0), 0u);
    EXPECT_NE(ModelRegistry::baseURL().back(), '/');

    environment.set("MODEL_REGISTRY_URL", "http://second");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://second");
    environment.set("REGISTRY_URL", "http://first/");
    EXPECT_EQ(ModelRegistry::apiModelsURL("Velamund/speaker-diarization-coreml", "tree/main"),
              "http://first//api/models/Velamund/speaker-diarization-coreml/tree/main");
    EXPECT_EQ(ModelRegistry::resolveFileURL("Velamund/speaker-diarization-coreml",
                                            "pyannote_segmentation.mlmodelc/model.json"),
              "http://first//Velamund/speaker-diarization-coreml/resolve/main/"
              "pyannote_segmentation.mlmodelc/model.json");
    environment.set("REGISTRY_URL", "");
    EXPECT_EQ(ModelRegistry::apiModelsURL("a/b", "tree/main"), "/api/models/a/b/tree/main");
    environment.set("REGISTRY_URL", "http://bad host");
    try {
        ModelRegistry::apiModelsURL("a/b", "tree/main");
        ADD_FAILURE() << "a blank makes no URL";
    } catch (const ModelRegistry::Error& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid URL construction: http://bad host/api/models/a/b/tree/main");
    }
}

TEST(ModelRegistryTest, ProxiesNeedHostAndPortAndAreLoggedWithoutCredentials) {
    std::vector<std::string> lines;
    AppLogger::setSink([&](AppLogger::Level, const std::string&, const std::string& category,
                           const std::string& message) {
        if (category == "ModelRegistry")
            lines.push_back(message);
    });
    ScopedEnvironment environment;
    environment.clear("https_proxy");
    environment.clear("http_proxy");
    EXPECT_FALSE(ModelRegistry::proxyConfiguration());

    environment.set("https_proxy", "http://user:secret@proxy.local:3128");
    environment.set("http_proxy", "http://other:8080/");
    const auto both = ModelRegistry::proxyConfiguration();
    ASSERT_TRUE(both);
    EXPECT_EQ(both->https, (ProxyEndpoint{"proxy.local", 3128}));
    EXPECT_EQ(both->http, (ProxyEndpoint{"other", 8080}));
    EXPECT_EQ(both->proxyFor("https://hub/x"), "proxy.local:3128");
    EXPECT_EQ(both->proxyFor("http://hub/x"), "other:8080");

    environment.set("https_proxy", "http://user:secret@noport.local");
    environment.clear("http_proxy");
    EXPECT_FALSE(ModelRegistry::proxyConfiguration());
    environment.set("https_proxy", "user:secret@noscheme:1");
    EXPECT_FALSE(ModelRegistry::proxyConfiguration());
    AppLogger::setSink({});

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Configured HTTPS proxy: proxy.local:3128",
                         "Configured HTTP proxy: other:8080",
                         "Invalid HTTPS proxy URL: http://noport.local",
                         "Invalid HTTPS proxy URL: noscheme:1",
                     }));
}

}  // namespace model_registry_test
