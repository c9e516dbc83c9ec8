#include <gtest/gtest.h>

#include "OpHarness.h"
#include "platform/ml/interpreter/Program.h"

using platform::ml::ModelError;
using platform::ml::interpreter::parseProgram;

TEST(ProgramParser, ReadsTheFullSyntax) {
    const auto program = parseProgram(R"(program(1.0)
[buildInfo = dict<string, string>({{"source", "tests"}, {"version", "1"}})]
{
    func main<ios18>(tensor<fp32, [1, is0]> x, state<tensor<fp16, [2]>> s) [FlexibleShapes = string("x")] {
        tensor<fp32, [2]> c = const()[name = string("c"), val = tensor<fp32, [2]>([0x1.8p+1, -inf])];
        tensor<fp32, [1, ?]> a, tensor<int32, [1, ?]> b = topk(x = x, k = int32(1), ascending = false)[name = string("top \"quoted\"")];
        tensor<fp32, [?]> d = concat(values = (c, tensor<fp32, [1]>([nan])), axis = tensor<int32, []>(0));
    } -> (a, b);
    func other(fp32 p) {
    } -> ();
}
)");
    ASSERT_EQ(program.functions.size(), 2u);
    const auto& main = program.functions[0];
    EXPECT_EQ(main.opset, "ios18");
    ASSERT_EQ(main.parameters.size(), 2u);
    EXPECT_EQ(main.parameters[0].type.text(), "tensor<fp32, [1, is0]>");
    EXPECT_TRUE(main.parameters[1].type.isState);
    ASSERT_EQ(main.statements.size(), 3u);
    EXPECT_EQ(main.statements[0].attributes[1].second.items, (std::vector<std::string>{"0x1.8p+1", "-inf"}));
    EXPECT_EQ(main.statements[1].outputs.size(), 2u);
    EXPECT_EQ(main.statements[1].nameAttribute, "top \"quoted\"");
    EXPECT_EQ(main.statements[2].arguments[0].value.elements.size(), 2u);
    EXPECT_EQ(main.returns.size(), 2u);
    EXPECT_EQ(main.returns[1].second.line, 8);
}

TEST(ProgramParser, ReadsWhatThePlatformCompilerWrites) {
    // Typed attribute values on the program and its function, opset tags, and nested lists for
    // tensors of rank above 1.
    const std::string header =
        "[buildInfo = dict<tensor<string, []>, tensor<string, []>>({{\"coremlc-version\", \"3404\"}, {\"source\", \"tests\"}})]\n";
    const std::string function =
        "    func main<ios16>(tensor<fp32, [2, 3]> x) [FlexibleShapeInformation = tuple<tuple<string, dict<string, tensor<int32, [?]>>>, "
        "tuple<string, dict<string, list<tensor<int32, [2]>, ?>>>>(((\"DefaultShapes\", {{\"x\", [2, 3]}}), (\"RangeDims\", "
        "{{\"x\", [[2, 2], [3, 3]]}})))] {\n"
        "        tensor<fp32, [2, 3]> w = const()[name = string(\"w\"), val = tensor<fp32, [2, 3]>([[1, 2, 3], [4, 5, 6]])];\n"
        "        tensor<fp32, [1, 2, 1]> b = const()[name = string(\"b\"), val = tensor<fp32, [1, 2, 1]>([[[10], [20]]])];\n"
        "        tensor<fp32, [2, 3]> s = mul(x = x, y = w);\n"
        "        tensor<fp32, [1, 2, 3]> y = add(x = s, y = b);\n"
        "    } -> (y);\n";
    OpHarness h;
    for (const char* version : {"1.0", "1.1", "1.2", "1.3"}) {
        testsupport::TinyBundle b(std::string("Compiled") + version);
        b.program("program(" + std::string(version) + ")\n" + header + "{\n" + function + "}\n");
        auto out = b.load(h.folder())->predict(testsupport::features({{"x", testsupport::makeArray({2, 3}, {1, 1, 1, 2, 2, 2})}}));
        expectTensor(out.multiArray("y"), f32({1, 2, 3}, {11, 12, 13, 28, 30, 32}), 0, version);
    }
    EXPECT_EQ(parseProgram("program(1.3) {\n func main<ios18>() {\n } -> ();\n}").functions[0].opset, "ios18");
}

TEST(ProgramParser, FaultsNameLineColumnAndToken) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", "line 1, column 1 (at 'end of text'): expected 'program'"},
        {"program(1.0) {\n  func main() {\n  } -> (y)\n}", "line 4, column 1 (at '}'): expected ';'"},
        {"program(1.0) {\n  func main(tensor<fp33, [1]> x) {\n  } -> ();\n}", "line 2, column 20 (at 'fp33'): expected a data type"},
        {"program(1.0) {\n  func main() {\n    fp32 y = const()[val = fp32(1.0.0)];\n  } -> (y);\n}", "(at '1.0.0'): expected a number"},
        {"program(1.0) {\n  func main() {\n    tensor<fp32, [2]> y = const()[val = tensor<fp32, [2]>([1])];\n  } -> (y);\n}",
         "line 3, column 41 (at 'y'): tensor<fp32, [2]> needs 2 values, but 1 is given"},
        {"program(1.0) {\n  func main() {\n    int8 y = const()[val = int8(300)];\n  } -> (y);\n}", "(at '300'): out of range for int8"},
        {"program(1.0) {\n  func main() {\n    fp32 y = const()[val = string(\"a\n\")];\n  } -> (y);\n}", "unterminated string"},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 y = frobnicate(x = x);\n  } -> (y);\n}",
         "line 3, column 14 (at 'frobnicate'): unknown operation 'frobnicate'"},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 y = relu(x = z);\n  } -> (y);\n}", "(at 'z'): unknown variable \"z\""},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 x = relu(x = x);\n  } -> (x);\n}", "\"x\" is already defined"},
        {"program(1.0) {\n  func main(fp32 x) {\n  } -> (x, x);\n}", "\"x\" is returned twice"},
        {"program(1.0) {\n  func other(fp32 x) {\n  } -> (x);\n}", "no function named main"},
        {"program(1.0) {\n  func main(bool x) {\n  } -> (x);\n}", "an input must be fp16, fp32, fp64 or int32, not bool"},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 y = relu(x = x, x = x);\n  } -> (y);\n}", "argument 'x' is given twice"},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 y = relu(x = ((x)));\n  } -> (y);\n}", "tuples cannot nest"},
        {"program(1.0) {\n  func main(fp32 x) {\n    fp32 y = relu(x = x) \x01;\n  } -> (y);\n}", "(at '\\x01'): unexpected character"},
        {"program(2.0) {\n}", "line 1, column 9 (at '2.0'): unsupported program version"},
        {"program(1.0) {\n  func main() {\n    tensor<fp32, [2, 2]> y = const()[val = tensor<fp32, [2, 2]>([[1, 2], [3]])];\n  } -> "
         "(y);\n}",
         "line 3, column 74 (at '['): the nested lists are not rectangular"},
        {"program(1.0) {\n  func main() {\n    tensor<fp32, [2, 2]> y = const()[val = tensor<fp32, [2, 2]>([[1, 2], 3, 4])];\n  } -> "
         "(y);\n}",
         "(at '3'): a list mixes values and lists"},
        {"program(1.0) {\n  func main() {\n    tensor<fp32, [2, 2]> y = const()[val = tensor<fp32, [2, 2]>([[1], [2], [3], [4]])];\n  } -> "
         "(y);\n}",
         "the nested list has shape [4, 1], but the value is tensor<fp32, [2, 2]>"},
        {"program(1.0) {\n  func main() {\n    tensor<fp32, [18446744073709551615, 4]> y = const()[val = tensor<fp32, "
         "[18446744073709551615, 4]>([1])];\n  } -> (y);\n}",
         "is too large"},
    };
    OpHarness h;
    for (const auto& c : cases) {
        testsupport::TinyBundle b("Bad");
        b.program(c.text);
        try {
            b.load(h.folder());
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ModelError& e) {
            EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
        }
    }
}
