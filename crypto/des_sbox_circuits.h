// SPDX-License-Identifier: BSD-3-Clause
// The eight DES S-boxes as boolean circuits of AND, OR, XOR, NOT and
// AND-NOT gates (44 gates on average), after the published gate-count
// reduced expressions for bit-sliced DES (R. Rusakov, 2011). Each local is
// named for its truth table over the inputs, so a gate can be checked by
// hand; des_bitslice_proof.cpp proves every circuit equal to S1..S8 of
// FIPS 46-3 over all 64 inputs at compile time.
//
// W is any type with &, |, ^ and ~ acting bit by bit: one bit lane per
// block. a1..a6 are the S-box input bits, a1 the first (most significant);
// the four output bits, o1 the most significant, are XOR-ed into o1..o4,
// which is where the round wants them (L xor f(R, K)).
#ifndef TALVEN_CRYPTO_DES_SBOX_CIRCUITS_H
#define TALVEN_CRYPTO_DES_SBOX_CIRCUITS_H

#define DES_SBOX_ARGS W a1, W a2, W a3, W a4, W a5, W a6, W &o1, W &o2, W &o3, W &o4
// Inlined, and of internal linkage: the bit-sliced forms build the same
// circuit for the same vector type with different instruction sets, and no
// copy may stand in for another.
#define DES_SBOX_INLINE static inline __attribute__((always_inline))

template <class W>
DES_SBOX_INLINE constexpr void DesSbox1(DES_SBOX_ARGS) {
  const W x55005500 = a1 & ~a5;
  const W x5A0F5A0F = a4 ^ x55005500;
  const W x3333FFFF = a3 | a6;
  const W x66666666 = a1 ^ a3;
  const W x22226666 = x3333FFFF & x66666666;
  const W x2D2D6969 = a4 ^ x22226666;
  const W x25202160 = x2D2D6969 & ~x5A0F5A0F;
  const W x00FFFF00 = a5 ^ a6;
  const W x33CCCC33 = a3 ^ x00FFFF00;
  const W x4803120C = x5A0F5A0F & ~x33CCCC33;
  const W x2222FFFF = a6 | x22226666;
  const W x6A21EDF3 = x4803120C ^ x2222FFFF;
  const W x4A01CC93 = x6A21EDF3 & ~x25202160;
  const W x5555FFFF = a1 | a6;
  const W x7F75FFFF = x6A21EDF3 | x5555FFFF;
  const W x00D20096 = a5 & ~x2D2D6969;
  const W x7FA7FF69 = x7F75FFFF ^ x00D20096;
  const W x0A0A0000 = a4 & ~x5555FFFF;
  const W x0AD80096 = x00D20096 ^ x0A0A0000;
  const W x00999900 = x00FFFF00 & ~x66666666;
  const W x0AD99996 = x0AD80096 | x00999900;
  const W x22332233 = a3 & ~x55005500;
  const W x257AA5F0 = x5A0F5A0F ^ x7F75FFFF;
  const W x054885C0 = x257AA5F0 & ~x22332233;
  const W xFAB77A3F = ~x054885C0;
  const W x2221EDF3 = x3333FFFF & x6A21EDF3;
  const W xD89697CC = xFAB77A3F ^ x2221EDF3;
  o3 ^= (x7FA7FF69 & ~a2) ^ xD89697CC;
  const W x05B77AC0 = x00FFFF00 ^ x054885C0;
  const W x05F77AD6 = x00D20096 | x05B77AC0;
  const W x36C48529 = x3333FFFF ^ x05F77AD6;
  const W x6391D07C = a1 ^ x36C48529;
  const W xBB0747B0 = xD89697CC ^ x6391D07C;
  o1 ^= (x25202160 | a2) ^ xBB0747B0;
  const W x4C460000 = x3333FFFF ^ x7F75FFFF;
  const W x4EDF9996 = x0AD99996 | x4C460000;
  const W x2D4E49EA = x6391D07C ^ x4EDF9996;
  const W xBBFFFFB0 = x00FFFF00 | xBB0747B0;
  const W x96B1B65A = x2D4E49EA ^ xBBFFFFB0;
  o2 ^= (x4A01CC93 | a2) ^ x96B1B65A;
  const W x5AFF5AFF = a5 | x5A0F5A0F;
  const W x52B11215 = x5AFF5AFF & ~x2D4E49EA;
  const W x4201C010 = x4A01CC93 & x6391D07C;
  const W x10B0D205 = x52B11215 ^ x4201C010;
  o4 ^= (x10B0D205 | a2) ^ x0AD99996;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox2(DES_SBOX_ARGS) {
  const W x33CC33CC = a2 ^ a5;
  const W x55550000 = a1 & ~a6;
  const W x00AA00FF = a5 & ~x55550000;
  const W x33BB33FF = a2 | x00AA00FF;
  const W x33CC0000 = x33CC33CC & ~a6;
  const W x11441144 = a1 & x33CC33CC;
  const W x11BB11BB = a5 ^ x11441144;
  const W x003311BB = x11BB11BB & ~x33CC0000;
  const W x00000F0F = a3 & a6;
  const W x336600FF = x00AA00FF ^ x33CC0000;
  const W x332200FF = x33BB33FF & x336600FF;
  const W x332200F0 = x332200FF & ~x00000F0F;
  const W x0302000F = a3 & x332200FF;
  const W xAAAAAAAA = ~a1;
  const W xA9A8AAA5 = x0302000F ^ xAAAAAAAA;
  const W x33CCCC33 = a6 ^ x33CC33CC;
  const W x33CCC030 = x33CCCC33 & ~x00000F0F;
  const W x9A646A95 = xA9A8AAA5 ^ x33CCC030;
  o2 ^= (a4 & ~x332200F0) ^ x9A646A95;
  const W x00333303 = a2 & ~x33CCC030;
  const W x118822B8 = x11BB11BB ^ x00333303;
  const W xA8208805 = xA9A8AAA5 & ~x118822B8;
  const W x3CC3C33C = a3 ^ x33CCCC33;
  const W x94E34B39 = xA8208805 ^ x3CC3C33C;
  o1 ^= (x33BB33FF & ~a4) ^ x94E34B39;
  const W x0331330C = x0302000F ^ x00333303;
  const W x3FF3F33C = x3CC3C33C | x0331330C;
  const W xA9DF596A = x33BB33FF ^ x9A646A95;
  const W xA9DF5F6F = x00000F0F | xA9DF596A;
  const W x962CAC53 = x3FF3F33C ^ xA9DF5F6F;
  const W xA9466A6A = x332200FF ^ x9A646A95;
  const W x3DA52153 = x94E34B39 ^ xA9466A6A;
  const W x29850143 = xA9DF5F6F & x3DA52153;
  const W x33C0330C = x33CC33CC & x3FF3F33C;
  const W x1A45324F = x29850143 ^ x33C0330C;
  o3 ^= (x1A45324F | a4) ^ x962CAC53;
  const W x0A451047 = x1A45324F & ~x118822B8;
  const W xBBDFDD7B = x33CCCC33 | xA9DF596A;
  const W xB19ACD3C = x0A451047 ^ xBBDFDD7B;
  o4 ^= (x003311BB | a4) ^ xB19ACD3C;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox3(DES_SBOX_ARGS) {
  const W x44444444 = a1 & ~a2;
  const W x0F0FF0F0 = a3 ^ a6;
  const W x4F4FF4F4 = x44444444 | x0F0FF0F0;
  const W x00FFFF00 = a4 ^ a6;
  const W x00AAAA00 = x00FFFF00 & ~a1;
  const W x4FE55EF4 = x4F4FF4F4 ^ x00AAAA00;
  const W x3C3CC3C3 = a2 ^ x0F0FF0F0;
  const W x3C3C0000 = x3C3CC3C3 & ~a6;
  const W x7373F4F4 = x4F4FF4F4 ^ x3C3C0000;
  const W x0C840A00 = x4FE55EF4 & ~x7373F4F4;
  const W x00005EF4 = a6 & x4FE55EF4;
  const W x00FF5EFF = a4 | x00005EF4;
  const W x00555455 = a1 & x00FF5EFF;
  const W x3C699796 = x3C3CC3C3 ^ x00555455;
  o4 ^= (x4FE55EF4 & ~a5) ^ x3C699796;
  const W x000FF000 = x0F0FF0F0 & x00FFFF00;
  const W x55AA55AA = a1 ^ a4;
  const W x26D9A15E = x7373F4F4 ^ x55AA55AA;
  const W x2FDFAF5F = a3 | x26D9A15E;
  const W x2FD00F5F = x2FDFAF5F & ~x000FF000;
  const W x55AAFFAA = x00AAAA00 | x55AA55AA;
  const W x28410014 = x3C699796 & ~x55AAFFAA;
  const W x000000FF = a4 & a6;
  const W x000000CC = x000000FF & ~a2;
  const W x284100D8 = x28410014 ^ x000000CC;
  const W x204100D0 = x7373F4F4 & x284100D8;
  const W x3C3CC3FF = x3C3CC3C3 | x000000FF;
  const W x1C3CC32F = x3C3CC3FF & ~x204100D0;
  const W x4969967A = a1 ^ x1C3CC32F;
  o2 ^= (x2FD00F5F & a5) ^ x4969967A;
  const W x4CC44CC4 = x4FE55EF4 & ~a2;
  const W x40C040C0 = x4CC44CC4 & ~a3;
  const W xC3C33C3C = ~x3C3CC3C3;
  const W x9669C396 = x55AAFFAA ^ xC3C33C3C;
  const W xD6A98356 = x40C040C0 ^ x9669C396;
  o1 ^= (a5 & ~x0C840A00) ^ xD6A98356;
  const W xD6E9C3D6 = x40C040C0 | x9669C396;
  const W x4CEEEEC4 = x00AAAA00 | x4CC44CC4;
  const W x9A072D12 = xD6E9C3D6 ^ x4CEEEEC4;
  const W x001A000B = a4 & ~x4FE55EF4;
  const W x9A1F2D1B = x9A072D12 | x001A000B;
  o3 ^= (a5 & ~x284100D8) ^ x9A1F2D1B;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox4(DES_SBOX_ARGS) {
  const W x5A5A5A5A = a1 ^ a3;
  const W x0F0FF0F0 = a3 ^ a5;
  const W x33FF33FF = a2 | a4;
  const W x33FFCC00 = a5 ^ x33FF33FF;
  const W x0C0030F0 = x0F0FF0F0 & ~x33FFCC00;
  const W x0C0CC0C0 = x0F0FF0F0 & ~a2;
  const W x0CF3C03F = a4 ^ x0C0CC0C0;
  const W x5EFBDA7F = x5A5A5A5A | x0CF3C03F;
  const W x52FBCA0F = x5EFBDA7F & ~x0C0030F0;
  const W x61C8F93C = a2 ^ x52FBCA0F;
  const W x00C0C03C = x0CF3C03F & x61C8F93C;
  const W x0F0F30C0 = x0F0FF0F0 & ~x00C0C03C;
  const W x3B92A366 = x5A5A5A5A ^ x61C8F93C;
  const W x30908326 = x3B92A366 & ~x0F0F30C0;
  const W x3C90B3D6 = x0C0030F0 ^ x30908326;
  const W x33CC33CC = a2 ^ a4;
  const W x0C0CFFFF = a5 | x0C0CC0C0;
  const W x379E5C99 = x3B92A366 ^ x0C0CFFFF;
  const W x04124C11 = x379E5C99 & ~x33CC33CC;
  const W x56E9861E = x52FBCA0F ^ x04124C11;
  o1 ^= (a6 & ~x3C90B3D6) ^ x56E9861E;
  const W xA91679E1 = ~x56E9861E;
  o2 ^= (x3C90B3D6 & ~a6) ^ xA91679E1;
  const W x9586CA37 = x3C90B3D6 ^ xA91679E1;
  const W x8402C833 = x9586CA37 & ~x33CC33CC;
  const W x84C2C83F = x00C0C03C | x8402C833;
  const W xB35C94A6 = x379E5C99 ^ x84C2C83F;
  o3 ^= (x61C8F93C | a6) ^ xB35C94A6;
  o4 ^= (a6 & x61C8F93C) ^ xB35C94A6;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox5(DES_SBOX_ARGS) {
  const W x77777777 = a1 | a3;
  const W x77770000 = x77777777 & ~a6;
  const W x22225555 = a1 ^ x77770000;
  const W x11116666 = a3 ^ x22225555;
  const W x1F1F6F6F = a4 | x11116666;
  const W x70700000 = x77770000 & ~a4;
  const W x43433333 = a3 ^ x70700000;
  const W x00430033 = a5 & x43433333;
  const W x55557777 = a1 | x11116666;
  const W x55167744 = x00430033 ^ x55557777;
  const W x5A19784B = a4 ^ x55167744;
  const W x5A1987B4 = a6 ^ x5A19784B;
  const W x7A3BD7F5 = x22225555 | x5A1987B4;
  const W x003B00F5 = a5 & x7A3BD7F5;
  const W x221955A0 = x22225555 ^ x003B00F5;
  const W x05050707 = a4 & x55557777;
  const W x271C52A7 = x221955A0 ^ x05050707;
  const W x2A2A82A0 = x7A3BD7F5 & ~a1;
  const W x6969B193 = x43433333 ^ x2A2A82A0;
  const W x1FE06F90 = a5 ^ x1F1F6F6F;
  const W x16804E00 = x1FE06F90 & ~x6969B193;
  const W xE97FB1FF = ~x16804E00;
  o3 ^= (xE97FB1FF & ~a2) ^ x5A19784B;
  const W x43403302 = x43433333 & ~x003B00F5;
  const W x35CAED30 = x2A2A82A0 ^ x1FE06F90;
  const W x37DEFFB7 = x271C52A7 | x35CAED30;
  const W x349ECCB5 = x37DEFFB7 & ~x43403302;
  const W x0B01234A = x1F1F6F6F & ~x349ECCB5;
  const W x101884B4 = x5A1987B4 & x349ECCB5;
  const W x0FF8EB24 = x1FE06F90 ^ x101884B4;
  const W x41413333 = x43433333 & x55557777;
  const W x4FF9FB37 = x0FF8EB24 | x41413333;
  const W x4FC2FBC2 = x003B00F5 ^ x4FF9FB37;
  o4 ^= (x4FC2FBC2 & a2) ^ x271C52A7;
  const W x22222222 = a1 ^ x77777777;
  const W x16BCEE97 = x349ECCB5 ^ x22222222;
  const W x0F080B04 = a4 & x0FF8EB24;
  const W x19B4E593 = x16BCEE97 ^ x0F080B04;
  o1 ^= (x0B01234A | a2) ^ x19B4E593;
  const W x5C5C5C5C = x1F1F6F6F ^ x43433333;
  const W x4448184C = x5C5C5C5C & ~x19B4E593;
  const W x2DDABE71 = x22225555 ^ x0FF8EB24;
  const W x6992A63D = x4448184C ^ x2DDABE71;
  o2 ^= (x1F1F6F6F & a2) ^ x6992A63D;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox6(DES_SBOX_ARGS) {
  const W x33CC33CC = a2 ^ a5;
  const W x3333FFFF = a2 | a6;
  const W x11115555 = a1 & x3333FFFF;
  const W x22DD6699 = x33CC33CC ^ x11115555;
  const W x22DD9966 = a6 ^ x22DD6699;
  const W x00220099 = a5 & ~x22DD9966;
  const W x00551144 = a1 & x22DD9966;
  const W x33662277 = a2 ^ x00551144;
  const W x5A5A5A5A = a1 ^ a3;
  const W x7B7E7A7F = x33662277 | x5A5A5A5A;
  const W x59A31CE6 = x22DD6699 ^ x7B7E7A7F;
  const W x09030C06 = a3 & x59A31CE6;
  const W x09030000 = x09030C06 & ~a6;
  const W x336622FF = x00220099 | x33662277;
  const W x3A6522FF = x09030000 ^ x336622FF;
  o4 ^= (x3A6522FF & a4) ^ x59A31CE6;
  const W x484D494C = a2 ^ x7B7E7A7F;
  const W x0000B6B3 = a6 & ~x484D494C;
  const W x0F0FB9BC = a3 ^ x0000B6B3;
  const W x00FC00F9 = a5 & ~x09030C06;
  const W x0FFFB9FD = x0F0FB9BC | x00FC00F9;
  const W x5DF75DF7 = a1 | x59A31CE6;
  const W x116600F7 = x336622FF & x5DF75DF7;
  const W x1E69B94B = x0F0FB9BC ^ x116600F7;
  const W x1668B94B = x1E69B94B & ~x09030000;
  o3 ^= (x00220099 | a4) ^ x1668B94B;
  const W x7B7B7B7B = a2 | x5A5A5A5A;
  const W x411E5984 = x3A6522FF ^ x7B7B7B7B;
  const W x1FFFFDFD = x11115555 | x0FFFB9FD;
  const W x5EE1A479 = x411E5984 ^ x1FFFFDFD;
  const W x3CB4DFD2 = x22DD6699 ^ x1E69B94B;
  const W x004B002D = a5 & ~x3CB4DFD2;
  const W xB7B2B6B3 = ~x484D494C;
  const W xCCC9CDC8 = x7B7B7B7B ^ xB7B2B6B3;
  const W xCC82CDE5 = x004B002D ^ xCCC9CDC8;
  o2 ^= (xCC82CDE5 & ~a4) ^ x5EE1A479;
  const W x0055EEBB = a6 ^ x00551144;
  const W x5A5AECE9 = a1 ^ x0F0FB9BC;
  const W x0050ECA9 = x0055EEBB & x5A5AECE9;
  const W xC5CAC1CE = x09030C06 ^ xCCC9CDC8;
  const W xC59A2D67 = x0050ECA9 ^ xC5CAC1CE;
  o1 ^= (x0FFFB9FD & ~a4) ^ xC59A2D67;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox7(DES_SBOX_ARGS) {
  const W x0FF00FF0 = a4 ^ a5;
  const W x3CC33CC3 = a3 ^ x0FF00FF0;
  const W x00003CC3 = a6 & x3CC33CC3;
  const W x0F000F00 = a4 & x0FF00FF0;
  const W x5A555A55 = a2 ^ x0F000F00;
  const W x00001841 = x00003CC3 & x5A555A55;
  const W x00000F00 = a6 & x0F000F00;
  const W x33333C33 = a3 ^ x00000F00;
  const W x7B777E77 = x5A555A55 | x33333C33;
  const W x0FF0F00F = a6 ^ x0FF00FF0;
  const W x74878E78 = x7B777E77 ^ x0FF0F00F;
  o4 ^= (a1 & ~x00001841) ^ x74878E78;
  const W x003C003C = a5 & ~x3CC33CC3;
  const W x5A7D5A7D = x5A555A55 | x003C003C;
  const W x333300F0 = x00003CC3 ^ x33333C33;
  const W x694E5A8D = x5A7D5A7D ^ x333300F0;
  const W x0FF0CCCC = x00003CC3 ^ x0FF0F00F;
  const W x000F0303 = a4 & ~x0FF0CCCC;
  const W x5A505854 = x5A555A55 & ~x000F0303;
  const W x33CC000F = a5 ^ x333300F0;
  const W x699C585B = x5A505854 ^ x33CC000F;
  const W x7F878F78 = x0F000F00 | x74878E78;
  const W x21101013 = a3 & x699C585B;
  const W x7F979F7B = x7F878F78 | x21101013;
  const W x30030CC0 = x3CC33CC3 & ~x0FF0F00F;
  const W x4F9493BB = x7F979F7B ^ x30030CC0;
  o1 ^= (x4F9493BB & ~a1) ^ x694E5A8D;
  const W x6F9CDBFB = x699C585B | x4F9493BB;
  const W x0000DBFB = a6 & x6F9CDBFB;
  const W x00005151 = a2 & x0000DBFB;
  const W x26DAC936 = x694E5A8D ^ x4F9493BB;
  const W x26DA9867 = x00005151 ^ x26DAC936;
  const W x27DA9877 = x21101013 | x26DA9867;
  const W x27DA438C = x0000DBFB ^ x27DA9877;
  const W x2625C9C9 = a5 ^ x26DAC936;
  const W x27FFCBCD = x27DA438C | x2625C9C9;
  o3 ^= (x27FFCBCD & a1) ^ x699C585B;
  const W x27FF1036 = x0000DBFB ^ x27FFCBCD;
  const W x27FF103E = x003C003C | x27FF1036;
  const W xB06B6C44 = ~x4F9493BB;
  const W x97947C7A = x27FF103E ^ xB06B6C44;
  o2 ^= (x97947C7A & ~a1) ^ x26DA9867;
}

template <class W>
DES_SBOX_INLINE constexpr void DesSbox8(DES_SBOX_ARGS) {
  const W x0C0C0C0C = a3 & ~a2;
  const W x0000F0F0 = a5 & ~a3;
  const W x00FFF00F = a4 ^ x0000F0F0;
  const W x00555005 = a1 & x00FFF00F;
  const W x00515001 = x00555005 & ~x0C0C0C0C;
  const W x33000330 = a2 & ~x00FFF00F;
  const W x77555775 = a1 | x33000330;
  const W x30303030 = a2 & ~a3;
  const W x3030CFCF = a5 ^ x30303030;
  const W x30104745 = x77555775 & x3030CFCF;
  const W x30555745 = x00555005 | x30104745;
  const W xFF000FF0 = ~x00FFF00F;
  const W xCF1048B5 = x30104745 ^ xFF000FF0;
  const W x080A080A = a3 & ~x77555775;
  const W xC71A40BF = xCF1048B5 ^ x080A080A;
  const W xCB164CB3 = x0C0C0C0C ^ xC71A40BF;
  o2 ^= (x00515001 | a6) ^ xCB164CB3;
  const W x9E4319E6 = a1 ^ xCB164CB3;
  const W x000019E6 = a5 & x9E4319E6;
  const W xF429738C = a2 ^ xC71A40BF;
  const W xF4296A6A = x000019E6 ^ xF429738C;
  const W xC729695A = x33000330 ^ xF4296A6A;
  const W xC47C3D2F = x30555745 ^ xF4296A6A;
  const W xF77F3F3F = a2 | xC47C3D2F;
  const W x9E43E619 = a5 ^ x9E4319E6;
  const W x693CD926 = xF77F3F3F ^ x9E43E619;
  o3 ^= (x30555745 & a6) ^ x693CD926;
  const W xF719A695 = x3030CFCF ^ xC729695A;
  const W xF4FF73FF = a4 | xF429738C;
  const W x03E6D56A = xF719A695 ^ xF4FF73FF;
  const W x56B3803F = a1 ^ x03E6D56A;
  o4 ^= (x56B3803F & a6) ^ xC729695A;
  const W xF700A600 = xF719A695 & ~a4;
  const W x61008000 = x693CD926 & xF700A600;
  const W x03B7856B = x00515001 ^ x03E6D56A;
  const W x62B7056B = x61008000 ^ x03B7856B;
  o1 ^= (x62B7056B | a6) ^ xC729695A;
}

#undef DES_SBOX_ARGS
#undef DES_SBOX_INLINE

#endif
