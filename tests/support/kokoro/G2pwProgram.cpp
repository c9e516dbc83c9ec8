#include "support/kokoro/G2pwProgram.h"

namespace testsupport::g2pw {

TinyBundle bundle(const Program& program) {
    const std::size_t rows = program.table.size();
    const std::size_t columns = rows == 0 ? 0 : program.table.front().size();
    std::vector<float> values;
    for (const auto& row : program.table) values.insert(values.end(), row.begin(), row.end());
    const std::string type = program.logitsType == LogitsType::float16   ? "fp16"
                             : program.logitsType == LogitsType::float64 ? "fp64"
                                                                         : "fp32";
    const std::string output = program.withOutput ? "logits" : "scores";
    const std::string tableShape = "[" + std::to_string(rows) + ", " + std::to_string(columns) + "]";
    const std::string rowShape = "[1, " + std::to_string(columns) + "]";

    TinyBundle b("g2pw");
    b.weights("table", values);
    b.main(
        "tensor<int32, [1, ?]> input_ids, tensor<int32, [1, ?]> attention_mask, tensor<int32, [1, ?]> token_type_ids, "
        "tensor<int32, [1]> target_position",
        "        tensor<fp32, " + tableShape + "> table = const()[name = string(\"table\"), val = tensor<fp32, " + tableShape +
            ">(${table})];\n"
            "        tensor<int32, [1, 1]> ids = gather(x = input_ids, indices = target_position, axis = int32(1));\n"
            "        tensor<int32, [1]> id = reshape(x = ids, shape = tensor<int32, [1]>([1]));\n"
            "        tensor<fp32, " +
            rowShape + "> row = gather(x = table, indices = id, axis = int32(0));\n" + "        tensor<" + type + ", " + rowShape + "> " +
            output + " = cast(x = row, dtype = string(\"" + type + "\"));",
        output);
    return b;
}

std::string vocabText(const std::vector<std::string>& tokens) {
    std::string text = "[PAD]\n[UNK]\n[CLS]\n[SEP]\n";
    for (const auto& token : tokens) text += token + "\n";
    return text;
}

}  // namespace testsupport::g2pw
