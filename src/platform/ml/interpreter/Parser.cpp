#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/ml/ModelError.h"
#include "platform/ml/interpreter/Program.h"

namespace platform::ml::interpreter {

namespace {

constexpr std::pair<std::string_view, DType> dtypeNames[] = {
    {"fp16", DType::fp16},   {"fp32", DType::fp32},     {"fp64", DType::fp64},     {"int8", DType::int8},     {"uint8", DType::uint8},
    {"int16", DType::int16}, {"uint16", DType::uint16}, {"int32", DType::int32},   {"int64", DType::int64},   {"uint32", DType::uint32},
    {"bool", DType::boolean}, {"string", DType::string}, {"uint64", DType::uint64},
};

struct Token {
    enum class Kind { identifier, number, string, punctuation, end };
    Kind kind = Kind::end;
    std::string_view text;
    std::string decoded;  // strings without quotes and escapes
    int line = 1;
    int column = 1;
};

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        for (;;) {
            skipSpace();
            Token t;
            t.line = line_;
            t.column = column_;
            if (pos_ >= text_.size()) {
                tokens.push_back(t);
                return tokens;
            }
            const std::size_t start = pos_;
            const char c = text_[pos_];
            if (isIdentStart(c)) {
                while (pos_ < text_.size() && isIdentChar(text_[pos_])) advance();
                t.kind = Token::Kind::identifier;
            } else if (startsNumber()) {
                lexNumber();
                t.kind = Token::Kind::number;
            } else if (c == '"') {
                t.decoded = lexString(t);
                t.kind = Token::Kind::string;
            } else if (c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
                advance();
                advance();
                t.kind = Token::Kind::punctuation;
            } else if (std::strchr("()[]{}<>,=;?", c) && c != '\0') {
                advance();
                t.kind = Token::Kind::punctuation;
            } else {
                throw ModelError::invalidProgram(t.line, t.column, std::string(1, c), "unexpected character");
            }
            t.text = text_.substr(start, pos_ - start);
            tokens.push_back(std::move(t));
        }
    }

private:
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }
    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                advance();
            } else {
                break;
            }
        }
    }
    bool startsNumber() const {
        std::size_t i = 0;
        if (peek() == '-' || peek() == '+') i = 1;
        const char c = peek(i);
        if (isDigit(c)) return true;
        if (c == '.' && isDigit(peek(i + 1))) return true;
        if (i == 1) {
            const auto rest = text_.substr(pos_ + 1, 3);
            return rest == "inf" || rest == "nan";
        }
        return false;
    }
    void lexNumber() {
        if (peek() == '-' || peek() == '+') advance();
        if (peek() == 'i' || peek() == 'n') {
            while (isIdentChar(peek())) advance();
            return;
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            advance();
            advance();
            while (isHex(peek()) || peek() == '.') advance();
            if (peek() == 'p' || peek() == 'P') {
                advance();
                if (peek() == '+' || peek() == '-') advance();
                while (isDigit(peek())) advance();
            }
            return;
        }
        while (isDigit(peek()) || peek() == '.') advance();
        if ((peek() == 'e' || peek() == 'E') && (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            advance();
            if (peek() == '+' || peek() == '-') advance();
            while (isDigit(peek())) advance();
        }
        if (isIdentChar(peek())) {
            throw ModelError::invalidProgram(line_, column_, std::string(1, peek()), "malformed number");
        }
    }
    std::string lexString(const Token& t) {
        std::string out;
        advance();  // opening quote
        for (;;) {
            if (pos_ >= text_.size() || peek() == '\n') throw ModelError::invalidProgram(t.line, t.column, "\"", "unterminated string");
            const char c = peek();
            advance();
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) throw ModelError::invalidProgram(t.line, t.column, "\"", "unterminated string");
            const char e = peek();
            advance();
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case '"':
                case '\\':
                case '\'': out += e; break;
                default: throw ModelError::invalidProgram(line_, column_ - 2, std::string("\\") + e, "unknown escape in string");
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Program program() {
        Program program;
        expectWord("program");
        expect("(");
        if (current().kind != Token::Kind::number) fail("expected a program version");
        if (!knownVersion(current().text)) fail("unsupported program version (1.0 to 1.3 are read)");
        next();
        expect(")");
        if (is("[")) attributes(nullptr);
        expect("{");
        while (!is("}")) program.functions.push_back(function());
        expect("}");
        if (current().kind != Token::Kind::end) fail("unexpected text after the program");
        if (program.functions.empty()) fail("the program has no functions");
        return program;
    }

private:
    static bool knownVersion(std::string_view text) {
        static constexpr std::string_view versions[] = {"1.0", "1.1", "1.2", "1.3"};
        return std::find(std::begin(versions), std::end(versions), text) != std::end(versions);
    }

    const Token& current() const { return tokens_[pos_]; }
    const Token& lookahead(std::size_t n) const { return tokens_[std::min(pos_ + n, tokens_.size() - 1)]; }
    void next() {
        if (current().kind != Token::Kind::end) ++pos_;
    }
    bool is(std::string_view punctuation) const {
        return current().kind == Token::Kind::punctuation && current().text == punctuation;
    }
    bool isWord(std::string_view word) const { return current().kind == Token::Kind::identifier && current().text == word; }
    SourceLocation here() const { return {current().line, current().column}; }

    [[noreturn]] void fail(const std::string& message) const {
        const auto& t = current();
        throw ModelError::invalidProgram(t.line, t.column, t.kind == Token::Kind::end ? "end of text" : std::string(t.text), message);
    }
    void expect(std::string_view punctuation) {
        if (!is(punctuation)) fail("expected '" + std::string(punctuation) + "'");
        next();
    }
    void expectWord(std::string_view word) {
        if (!isWord(word)) fail("expected '" + std::string(word) + "'");
        next();
    }
    std::string identifier(const char* what) {
        if (current().kind != Token::Kind::identifier) fail(std::string("expected ") + what);
        std::string name(current().text);
        next();
        return name;
    }

    Function function() {
        Function f;
        f.location = here();
        expectWord("func");
        f.name = identifier("a function name");
        if (is("<")) {
            next();
            f.opset = identifier("an operation set name");
            expect(">");
        }
        expect("(");
        if (!is(")")) {
            for (;;) {
                Parameter p;
                p.type = type();
                p.location = here();
                p.name = identifier("a parameter name");
                f.parameters.push_back(std::move(p));
                if (!is(",")) break;
                next();
            }
        }
        expect(")");
        if (is("[")) attributes(nullptr);
        expect("{");
        while (!is("}")) f.statements.push_back(statement());
        expect("}");
        expect("->");
        expect("(");
        if (!is(")")) {
            for (;;) {
                SourceLocation at = here();
                f.returns.emplace_back(identifier("a returned variable"), at);
                if (!is(",")) break;
                next();
            }
        }
        expect(")");
        expect(";");
        return f;
    }

    Statement statement() {
        Statement s;
        for (;;) {
            Statement::Output out;
            out.type = type();
            out.location = here();
            out.name = identifier("a variable name");
            s.outputs.push_back(std::move(out));
            if (!is(",")) break;
            next();
        }
        expect("=");
        s.opLocation = here();
        s.op = identifier("an operation name");
        expect("(");
        if (!is(")")) {
            for (;;) {
                Argument a;
                a.location = here();
                a.name = identifier("an argument name");
                expect("=");
                a.value = argumentValue(0);
                s.arguments.push_back(std::move(a));
                if (!is(",")) break;
                next();
            }
        }
        expect(")");
        if (is("[")) attributes(&s);
        expect(";");
        return s;
    }

    bool startsLiteral() const {
        if (current().kind != Token::Kind::identifier) return false;
        const auto& t = current().text;
        const auto& after = lookahead(1);
        const bool opens = after.kind == Token::Kind::punctuation && (after.text == "(" || after.text == "<");
        if (!opens) return false;
        if (t == "tensor" || t == "state" || t == "dict" || t == "list" || t == "tuple") return true;
        return dtypeFromName(t).has_value();
    }

    ArgumentValue argumentValue(int depth) {
        if (depth > 16) fail("values nest too deeply");
        ArgumentValue v;
        v.location = here();
        if (is("(")) {
            next();
            v.kind = ArgumentValue::Kind::tuple;
            if (!is(")")) {
                for (;;) {
                    v.elements.push_back(argumentValue(depth + 1));
                    if (!is(",")) break;
                    next();
                }
            }
            expect(")");
        } else if (startsLiteral()) {
            v.kind = ArgumentValue::Kind::literal;
            v.literal = literal();
        } else if (isWord("true") || isWord("false")) {
            // Bare booleans, as in transpose_x = false.
            v.kind = ArgumentValue::Kind::literal;
            v.literal.location = here();
            v.literal.type.dtype = DType::boolean;
            v.literal.type.location = here();
            literalItem(v.literal);
        } else {
            v.kind = ArgumentValue::Kind::variable;
            v.variable = identifier("a variable or a literal");
        }
        return v;
    }

    TypeSpec type() {
        TypeSpec t;
        t.location = here();
        if (isWord("tensor")) {
            next();
            expect("<");
            t.dtype = dtype();
            expect(",");
            expect("[");
            if (!is("]")) {
                for (;;) {
                    Dimension d;
                    if (current().kind == Token::Kind::number) {
                        std::size_t size = 0;
                        const auto text = current().text;
                        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
                        if (ec != std::errc() || end != text.data() + text.size()) fail("expected a dimension size");
                        d.size = size;
                        next();
                    } else if (is("?")) {
                        d.symbol = "?";
                        next();
                    } else {
                        d.symbol = identifier("a dimension");
                    }
                    t.dims.push_back(std::move(d));
                    if (t.dims.size() > 32) fail("too many dimensions");
                    if (!is(",")) break;
                    next();
                }
            }
            expect("]");
            expect(">");
        } else if (isWord("state")) {
            next();
            expect("<");
            TypeSpec inner = type();
            if (inner.isState || inner.isOpaque) fail("a state holds a tensor");
            expect(">");
            inner.isState = true;
            inner.location = t.location;
            return inner;
        } else if (isWord("dict") || isWord("list") || isWord("tuple")) {
            next();
            skipAngles();
            t.isOpaque = true;
        } else {
            t.dtype = dtype();
        }
        return t;
    }

    void skipAngles() {
        expect("<");
        int depth = 1;
        while (depth > 0) {
            if (current().kind == Token::Kind::end) fail("unterminated type");
            if (is("<")) ++depth;
            if (is(">")) --depth;
            next();
        }
    }

    DType dtype() {
        if (current().kind == Token::Kind::identifier) {
            if (auto d = dtypeFromName(current().text)) {
                next();
                return *d;
            }
        }
        fail("expected a data type");
    }

    Literal literal() {
        Literal lit;
        lit.location = here();
        lit.type = type();
        if (lit.type.isState) fail("a literal cannot be a state");
        expect("(");
        if (lit.type.isOpaque) {
            // Attribute dictionaries: kept only as far as their brackets balance.
            lit.form = Literal::Form::opaque;
            int depth = 1;
            while (depth > 0) {
                if (current().kind == Token::Kind::end) fail("unterminated literal");
                if (is("(")) ++depth;
                if (is(")")) --depth;
                if (depth > 0) next();
            }
        } else if (isWord("BLOBFILE")) {
            next();
            lit.form = Literal::Form::blob;
            expect("(");
            expectWord("path");
            expect("=");
            Literal path = literal();
            if (path.type.dtype != DType::string || path.items.size() != 1) fail("BLOBFILE path must be a string");
            lit.blobPath = path.items[0];
            expect(",");
            expectWord("offset");
            expect("=");
            Literal offset = literal();
            if (offset.items.size() != 1) fail("BLOBFILE offset must be a number");
            const auto& text = offset.items[0];
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lit.blobOffset);
            if (ec != std::errc() || end != text.data() + text.size()) {
                throw ModelError::invalidProgram(offset.itemLocations[0].line, offset.itemLocations[0].column, text,
                                                 "BLOBFILE offset must be a non-negative integer");
            }
            expect(")");
        } else if (is("[")) {
            lit.bracketed = true;
            lit.nesting = listItems(lit, 0);
        } else {
            literalItem(lit);
        }
        expect(")");
        return lit;
    }

    // A bracketed list, whose items may themselves be lists (one level per dimension, as the
    // platform's compiler writes tensors of rank above 1); nested lists must be rectangular.
    // Returns the sizes of the levels.
    std::vector<std::size_t> listItems(Literal& lit, std::size_t depth) {
        if (depth >= 32) fail("lists nest too deeply");
        expect("[");
        std::vector<std::size_t> inner;
        std::size_t count = 0;
        bool lists = false;
        if (!is("]")) {
            for (;;) {
                const bool isList = is("[");
                if (count > 0 && isList != lists) fail("a list mixes values and lists");
                const SourceLocation at = here();
                std::vector<std::size_t> shape;
                if (isList) {
                    shape = listItems(lit, depth + 1);
                } else {
                    literalItem(lit);
                }
                if (count == 0) {
                    inner = std::move(shape);
                    lists = isList;
                } else if (shape != inner) {
                    throw ModelError::invalidProgram(at.line, at.column, "[", "the nested lists are not rectangular");
                }
                ++count;
                if (!is(",")) break;
                next();
            }
        }
        expect("]");
        inner.insert(inner.begin(), count);
        return inner;
    }

    void literalItem(Literal& lit) {
        const auto& t = current();
        if (t.kind == Token::Kind::string) {
            lit.items.push_back(t.decoded);
        } else if (t.kind == Token::Kind::number ||
                   (t.kind == Token::Kind::identifier && (t.text == "true" || t.text == "false" || t.text == "inf" || t.text == "nan"))) {
            lit.items.emplace_back(t.text);
        } else {
            fail("expected a literal value");
        }
        lit.itemLocations.push_back(here());
        next();
    }

    // Statements keep their attributes (a constant's value is one); those of the program and
    // its functions are checked for form and dropped.
    void attributes(Statement* statement) {
        expect("[");
        if (!is("]")) {
            for (;;) {
                const std::string key = identifier("an attribute name");
                expect("=");
                Literal value = literal();
                if (statement) {
                    if (key == "name" && value.type.dtype == DType::string && value.items.size() == 1) statement->nameAttribute = value.items[0];
                    statement->attributes.emplace_back(key, std::move(value));
                }
                if (!is(",")) break;
                next();
            }
        }
        expect("]");
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string_view dtypeName(DType type) {
    for (const auto& [text, d] : dtypeNames) {
        if (d == type) return text;
    }
    return "?";
}

std::optional<DType> dtypeFromName(std::string_view name) {
    for (const auto& [text, d] : dtypeNames) {
        if (text == name) return d;
    }
    return std::nullopt;
}

std::string TypeSpec::text() const {
    std::string s = "tensor<" + std::string(dtypeName(dtype)) + ", [";
    for (std::size_t i = 0; i < dims.size(); ++i) s += (i ? ", " : "") + (dims[i].size ? std::to_string(*dims[i].size) : dims[i].symbol);
    s += "]>";
    return isState ? "state<" + s + ">" : s;
}

Program parseProgram(std::string_view text) { return Parser(Lexer(text).run()).program(); }

}  // namespace platform::ml::interpreter
