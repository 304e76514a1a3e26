// A body is kept whole and byte for byte on either side of the size where it moves into its reservation,
// in pieces of any size; one piece too many is refused with nothing of it appended.
#include "web/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace tollenby {
namespace {

// A body of `size` bytes whose every byte tells its place, so a lost or moved piece shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(BodyBuffer, KeepsEveryBodyUpToItsCapWholeAndRefusesTheByteBeyond) {
    constexpr std::size_t kCap = kSmallBodyBytes * 4;
    struct Case {
        std::size_t size;
        std::size_t piece;  // how the body arrives
    } cases[] = {
        {0, 1},
        {1, 1},
        {75 * 1024, 16 * 1024},  // a detail page
        {kSmallBodyBytes, 1000},
        {kSmallBodyBytes + 1, 1000},  // the piece that crosses moves the body into its reservation
        {kSmallBodyBytes + 1, kSmallBodyBytes + 1},
        {kCap, 16 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + std::to_string(c.piece));
        const std::string body = Pattern(c.size);
        BodyBuffer buffer(kCap);
        for (std::size_t at = 0; at < body.size(); at += c.piece)
            ASSERT_TRUE(buffer.Append(std::string_view(body).substr(at, c.piece)));
        EXPECT_EQ(buffer.size(), c.size);
        if (c.size == kCap) {
            EXPECT_FALSE(buffer.Append("x")) << "one byte past the cap";
            EXPECT_EQ(buffer.size(), kCap) << "nothing of a refused piece is kept";
        }
        EXPECT_TRUE(buffer.Take() == body);
        EXPECT_EQ(buffer.size(), 0u);
        // Taken, the buffer starts again from nothing.
        ASSERT_TRUE(buffer.Append("again"));
        EXPECT_EQ(buffer.Take(), "again");
    }
}

TEST(BodyBuffer, APieceLargerThanWhatIsLeftIsRefusedWhole) {
    BodyBuffer buffer(kSmallBodyBytes + 10);
    ASSERT_TRUE(buffer.Append(Pattern(kSmallBodyBytes)));
    EXPECT_FALSE(buffer.Append(std::string(11, 'x')));
    EXPECT_TRUE(buffer.Append(std::string(10, 'x')));
    EXPECT_TRUE(buffer.Take() == Pattern(kSmallBodyBytes) + std::string(10, 'x'));
}

}  // namespace
}  // namespace tollenby
