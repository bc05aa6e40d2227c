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

// A JSON string literal of `text`; merge symbols may hold quotes and backslashes.
inline std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char character : text) {
        if (character == '"' || character == '\\')
            quoted.push_back('\\');
        quoted.push_back(character);
    }
    return quoted + "\"";
}

// Writes "tokenizer.json" and "tokenizer_config.json" into `folder` (created when missing). The
// vocabulary is spliced in as the fixture's text, unparsed, to keep suites quick to set up; the
// added tokens carry the ids past it.
inline void writeEnglishWhisperTokenizer(const std::filesystem::path& folder) {
    std::string merges = "[";
    {
        std::ifstream stream(gpt2FixtureFolder() + "/vocab.bpe");
        std::string line;
        std::getline(stream, line);  // "#version: 0.2"
        while (std::getline(stream, line)) {
            if (line.empty())
                continue;
            if (merges.size() > 1)
                merges += ",";
            merges += jsonString(line);
        }
    }
    merges += "]";
    std::string added = "[";
    int nextId = 50256;
    auto add = [&](const std::string& content, bool special) {
        if (added.size() > 1)
            added += ",";
        added += R"({"id":)" + std::to_string(nextId++) + R"(,"content":)" + jsonString(content) +
                 R"(,"single_word":false,"lstrip":false,"rstrip":false,"normalized":false,)" +
                 R"("special":)" + (special ? "true" : "false") + "}";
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
    added += "]";
    auto special = [](const char* name) {
        return std::string(R"({"SpecialToken":{"id":")") + name + R"(","type_id":0}})";
    };
    const std::string tokenizer =
        R"({"version":"1.0","truncation":null,"padding":null,"added_tokens":)" + added +
        R"(,"normalizer":null,)" +
        R"("pre_tokenizer":{"type":"ByteLevel","add_prefix_space":false,"trim_offsets":true,)" +
        R"("use_regex":true},)" + R"("post_processor":{"type":"TemplateProcessing","single":[)" +
        special("<|startoftranscript|>") + "," + special("<|notimestamps|>") +
        R"(,{"Sequence":{"id":"A","type_id":0}},)" + special("<|endoftext|>") +
        R"(],"pair":[],"special_tokens":{)" +
        R"("<|startoftranscript|>":{"id":"<|startoftranscript|>","ids":[50257]},)" +
        R"("<|notimestamps|>":{"id":"<|notimestamps|>","ids":[50362]},)" +
        R"("<|endoftext|>":{"id":"<|endoftext|>","ids":[50256]}}},)" +
        R"("decoder":{"type":"ByteLevel","add_prefix_space":true,"trim_offsets":true,)" +
        R"("use_regex":true},)" +
        R"("model":{"type":"BPE","dropout":null,"unk_token":null,"continuing_subword_prefix":"",)" +
        R"("end_of_word_suffix":"","fuse_unk":false,"vocab":)" +
        readWholeFile(gpt2FixtureFolder() + "/encoder.json") + R"(,"merges":)" + merges + "}}";
    const std::string config =
        R"({"tokenizer_class":"WhisperTokenizer","bos_token":"<|endoftext|>",)"
        R"("eos_token":"<|endoftext|>","unk_token":"<|endoftext|>","model_max_length":1024})";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tokenizer.json") << tokenizer;
    std::ofstream(folder / "tokenizer_config.json") << config;
}

}  // namespace TessaronCore::Testing
