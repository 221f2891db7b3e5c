// Aliases from visa.ini, read afresh at each open and matched on the canonical name.
#include "PeerEnd.h"
#include "VisaTest.h"

namespace {

// Three spellings are used as the alias key, and each key is opened by all three spellings: nine
// opens that must all reach the listener.
TEST_F(VisaTest, AliasMatchesEverySpellingOfTheResource)
{
    const char* spellings[] = {"GPIB::9", "GPIB0::9", "gpib0::9::INSTR"};
    LoopbackListener listener;
    for (const char* key : spellings) {
        home.WriteVisaIni({{key, listener.Resource()}});
        for (const char* name : spellings) {
            SCOPED_TRACE(std::string(key) + " opened as " + name);
            ViSession vi = VI_NULL;
            ASSERT_EQ(viOpen(rm, name, 0, 2000, &vi), VI_SUCCESS) << Describe(VI_NULL, VI_ERROR_RSRC_NFOUND);
            PeerEnd peer = listener.Accept();
            // Sending the opened name through shows that this session's connection is the accepted
            // one; the peer must read it back byte for byte.
            EXPECT_EQ(viPrintf(vi, "%s\n", name), VI_SUCCESS);
            EXPECT_EQ(peer.Receive(std::string(name).size() + 1), std::string(name) + "\n");
            viClose(vi);
        }
    }
}

TEST_F(VisaTest, AliasLeavesOtherResourcesAlone)
{
    LoopbackListener listener;
    home.WriteVisaIni({{"GPIB0::9", listener.Resource()}});
    // Each differs from GPIB0::9 in one part (board, primary address, or an added secondary
    // address), so none may take the alias.
    for (const char* name : {"GPIB1::9", "GPIB0::10", "GPIB0::9::1::INSTR"}) {
        SCOPED_TRACE(name);
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm, name, 0, 2000, &vi), VI_ERROR_RSRC_NFOUND);
    }
}

TEST_F(VisaTest, AliasFileIsReadAtEachOpen)
{
    LoopbackListener listener;
    ViSession vi = VI_NULL;
    EXPECT_EQ(viOpen(rm, "GPIB::9", 0, 2000, &vi), VI_ERROR_RSRC_NFOUND);
    home.WriteVisaIni({{"GPIB::9", listener.Resource()}});
    // There is no restart between the writes: the alias appears and vanishes with the file
    // contents alone.
    EXPECT_EQ(viOpen(rm, "GPIB::9", 0, 2000, &vi), VI_SUCCESS);
    viClose(vi);
    home.WriteVisaIni({});
    EXPECT_EQ(viOpen(rm, "GPIB::9", 0, 2000, &vi), VI_ERROR_RSRC_NFOUND);
}

TEST_F(VisaTest, SerialPortCanBeAliasedToAnyDevice)
{
    PtyPair pty;
    // A serial name can point at any device path, here the pty slave.
    home.WriteVisaIni({{"ASRL1", pty.Resource()}});
    const ViSession vi = Open("ASRL1::INSTR");
    EXPECT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(pty.master.Receive(6), "*IDN?\n");
}

TEST_F(VisaTest, AliasToAnInvalidNameSaysWhere)
{
    // COM1 is not a name the layer opens, so the alias target is refused, and the description
    // names the key, the file and the bad value.
    home.WriteVisaIni({{"GPIB::9", "COM1"}});
    ViSession vi = VI_NULL;
    const ViStatus status = viOpen(rm, "GPIB::9", 0, 2000, &vi);
    EXPECT_EQ(status, VI_ERROR_INV_RSRC_NAME);
    const std::string text = Describe(VI_NULL, status);
    EXPECT_NE(text.find("The alias of GPIB::9 in ~/.config/Orvalen/visa.ini names \"COM1\""), std::string::npos)
        << text;
}

}  // namespace
