#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parsed form of a model program (the text in a bundle's model.mil).
namespace platform::ml::interpreter {

enum class DType : std::uint8_t { fp16, fp32, fp64, int8, uint8, int16, uint16, int32, int64, uint32, boolean, string, uint64 };

std::string_view dtypeName(DType type);
std::optional<DType> dtypeFromName(std::string_view name);

struct SourceLocation {
    int line = 0;
    int column = 0;
};

struct Dimension {
    std::optional<std::size_t> size;  // nothing for a symbol or "?"
    std::string symbol;
};

struct TypeSpec {
    DType dtype = DType::fp32;
    std::vector<Dimension> dims;  // empty for a scalar
    bool isState = false;
    bool isOpaque = false;  // dict<...> and other attribute-only types
    SourceLocation location;

    std::string text() const;  // "tensor<fp32, [1, ?]>"
};

struct Literal {
    enum class Form { values, blob, opaque };
    TypeSpec type;
    Form form = Form::values;
    bool bracketed = false;            // written as a [list]
    std::vector<std::size_t> nesting;  // a list's sizes by level: [n] when flat, the shape when nested
    std::vector<std::string> items;    // number and bool tokens as written, or one decoded string
    std::vector<SourceLocation> itemLocations;
    std::string blobPath;
    std::uint64_t blobOffset = 0;
    SourceLocation location;
};

struct ArgumentValue {
    enum class Kind { variable, literal, tuple };
    Kind kind = Kind::variable;
    std::string variable;
    Literal literal;
    std::vector<ArgumentValue> elements;
    SourceLocation location;
};

struct Argument {
    std::string name;
    ArgumentValue value;
    SourceLocation location;
};

struct Statement {
    struct Output {
        TypeSpec type;
        std::string name;
        SourceLocation location;
    };
    std::vector<Output> outputs;
    std::string op;
    SourceLocation opLocation;
    std::vector<Argument> arguments;
    std::vector<std::pair<std::string, Literal>> attributes;
    std::string nameAttribute;
};

struct Parameter {
    TypeSpec type;
    std::string name;
    SourceLocation location;
};

struct Function {
    std::string name;
    std::string opset;
    SourceLocation location;
    std::vector<Parameter> parameters;
    std::vector<Statement> statements;
    std::vector<std::pair<std::string, SourceLocation>> returns;
};

struct Program {
    std::vector<Function> functions;
};

// Throws ModelError (invalidProgram) with the line, column and token of the first fault.
Program parseProgram(std::string_view text);

}  // namespace platform::ml::interpreter
