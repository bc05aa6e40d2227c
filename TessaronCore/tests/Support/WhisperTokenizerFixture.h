#pragma once

// Writes the tokenizer files of an English-only Whisper model into a folder, built from the GPT-2
// vocabulary and merges of the shared fixtures: the 50257 GPT-2 tokens (id 50256 is
// <|endoftext|>), then <|startoftranscript|> at 50257, the 99 language tokens, <|translate|>,
// <|transcribe|>, <|startoflm|>, <|startofprev|>, <|nocaptions|>, <|notimestamps|> (50362) and the
// 1501 timestamp tokens <|0.00|> to <|30.00|> from 50363: 51864 tokens in all. The post-processor
// wraps a text in <|startoftranscript|> <|notimestamps|> ... <|endoftext|>, as the models'
// published tokenizers do.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace TessaronCore::Testing {

inline std::string gpt2FixtureFolder() {
    return std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/tokenizer/gpt2";
}

inline std::string readWholeFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The language codes of the English-only and the pre-large-v3 vocabularies, in token order.
inline const std::vector<std::string>& whisperLanguageCodes() {
    static const std::vector<std::string> codes = {
        "en", "zh", "de", "es",  "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv",
        "it", "id", "hi", "fi",  "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no",
        "th", "ur", "hr", "bg",  "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr",
        "az", "sl", "kn", "et",  "mk", "br", "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw",
        "gl", "mr", "pa", "si",  "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg", "sd", "gu",
        "am", "yi", "lo", "uz",  "fo", "ht", "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo", "tl",
        "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su"};
    return codes;
}

// Writes "tokenizer.json" and "tokenizer_config.json" into `folder` (created when missing).
inline void writeEnglishWhisperTokenizer(const std::filesystem::path& folder) {
    using nlohmann::json;
    const auto vocabulary = json::parse(readWholeFile(gpt2FixtureFolder() + "/encoder.json"));
    json merges = json::array();
    {
        std::ifstream stream(gpt2FixtureFolder() + "/vocab.bpe");
        std::string line;
        std::getline(stream, line);  // "#version: 0.2"
        while (std::getline(stream, line)) {
            if (!line.empty())
                merges.push_back(line);
        }
    }
    json vocab = vocabulary;
    json added = json::array();
    int nextId = 50256;
    auto add = [&](const std::string& content, bool special) {
        vocab[content] = nextId;
        added.push_back({{"id", nextId},
                         {"content", content},
                         {"single_word", false},
                         {"lstrip", false},
                         {"rstrip", false},
                         {"normalized", false},
                         {"special", special}});
        ++nextId;
    };
    add("<|endoftext|>", true);
    add("<|startoftranscript|>", true);
    for (const auto& code : whisperLanguageCodes())
        add("<|" + code + "|>", true);
    for (const char* name : {"<|translate|>", "<|transcribe|>", "<|startoflm|>", "<|startofprev|>",
                             "<|nocaptions|>", "<|notimestamps|>"})
        add(name, true);
    for (int step = 0; step <= 1500; ++step) {
        char text[16];
        std::snprintf(text, sizeof text, "<|%.2f|>", step * 0.02);
        add(text, false);
    }
    auto special = [](const char* name) {
        return json{{"SpecialToken", {{"id", name}, {"type_id", 0}}}};
    };
    const json tokenizer = {
        {"version", "1.0"},
        {"truncation", nullptr},
        {"padding", nullptr},
        {"added_tokens", added},
        {"normalizer", nullptr},
        {"pre_tokenizer",
         {{"type", "ByteLevel"},
          {"add_prefix_space", false},
          {"trim_offsets", true},
          {"use_regex", true}}},
        {"post_processor",
         {{"type", "TemplateProcessing"},
          {"single",
           {special("<|startoftranscript|>"),
            special("<|notimestamps|>"),
            {{"Sequence", {{"id", "A"}, {"type_id", 0}}}},
            special("<|endoftext|>")}},
          {"pair", json::array()},
          {"special_tokens",
           {{"<|startoftranscript|>", {{"id", "<|startoftranscript|>"}, {"ids", {50257}}}},
            {"<|notimestamps|>", {{"id", "<|notimestamps|>"}, {"ids", {50362}}}},
            {"<|endoftext|>", {{"id", "<|endoftext|>"}, {"ids", {50256}}}}}}}},
        {"decoder",
         {{"type", "ByteLevel"},
          {"add_prefix_space", true},
          {"trim_offsets", true},
          {"use_regex", true}}},
        {"model",
         {{"type", "BPE"},
          {"dropout", nullptr},
          {"unk_token", nullptr},
          {"continuing_subword_prefix", ""},
          {"end_of_word_suffix", ""},
          {"fuse_unk", false},
          {"vocab", vocab},
          {"merges", merges}}}};
    const json config = {{"tokenizer_class", "WhisperTokenizer"},
                         {"bos_token", "<|endoftext|>"},
                         {"eos_token", "<|endoftext|>"},
                         {"unk_token", "<|endoftext|>"},
                         {"model_max_length", 1024}};
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tokenizer.json") << tokenizer.dump();
    std::ofstream(folder / "tokenizer_config.json") << config.dump();
}

}  // namespace TessaronCore::Testing
