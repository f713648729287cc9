#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <gtest/gtest.h>

TEST(KzoItem, CreatesInputPinsFromZeroAndOutputPinsFromThousand)
{
    auto info = DescriptorBuilder(8101).InPin(1).InPin(3).OutPin(2).OutPin(4).OutPin(6).Build();
    CKzoItem item(7, info.get());
    item.Create(-1, nullptr);

    ASSERT_EQ(item.GetInputPins().size(), 2u);
    ASSERT_EQ(item.GetOutputPins().size(), 3u);
    EXPECT_EQ(item.GetInputPins()[0]->GetId(), 0);
    EXPECT_EQ(item.GetInputPins()[1]->GetId(), 1);
    EXPECT_EQ(item.GetOutputPins()[0]->GetId(), 1000);
    EXPECT_EQ(item.GetOutputPins()[2]->GetId(), 1002);
    EXPECT_EQ(item.GetLastInPinID(), 1);
    EXPECT_EQ(item.GetId(), 7);
    EXPECT_EQ(item.GetOutputPins()[1]->GetOwner(), &item);
}
