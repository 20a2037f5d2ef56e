Attribute VB_Name = "Talven"
' SPDX-License-Identifier: BSD-3-Clause
' Declarations of the 26 exports of TALVEN.dll for Visual Basic 5/6 and for
' VBA, 32-bit and 64-bit (Office 2010 and later: VBA7). 64-bit Office loads
' the x64 TALVEN.dll (bin\x64 of the kit), everything else the x86 one
' (bin\x86). VBA7 compiles the first branch below: Declare PtrSafe, with
' LongPtr for the two results that are addresses; VB5/6 and earlier VBA
' compile the second, where every address is a 32-bit Long. The arguments
' are the same in both: Long for 32-bit integers (a Long stays 32 bits in
' 64-bit VBA, as the DLL's int does), ByRef ... As Long for the address of
' an integer, ByRef ... As Byte for byte buffers (pass the first element of
' a Byte array: buf(0)), ByVal ... As String for text (VB passes an ANSI
' copy and copies it back, so a text buffer the DLL writes must be made
' long enough first, e.g. String$(511, vbNullChar)). Every export uses the
' standard calling convention on x86; x64 has only one. The file has CRLF
' line endings, as the Visual Basic IDE expects them (a .gitattributes rule
' checks it out so).
'
' Status words: &H9000 success, &HFFFF reader or transport failure,
' otherwise the card's SW1 * 256 + SW2. VB shows them as Long values
' 36864 (&H9000&) and 65535 (&HFFFF&): compare with the & suffix.
Option Explicit

Public Const TALVEN_OPEN_MODE_SHARE As Long = 1
Public Const TALVEN_OPEN_MODE_PRIVATE As Long = 2
Public Const TALVEN_OPEN_MODE_NONE As Long = 16
Public Const TALVEN_DES_MODE_ENCIPHER As Long = 1
Public Const TALVEN_DES_MODE_DECIPHER As Long = 2
Public Const TALVEN_SW_SUCCESS As Long = &H9000&
Public Const TALVEN_SW_FAILURE As Long = &HFFFF&

#If VBA7 Then

' Reader slots. CT_open gives the slot number 1 to 19, or -1.
Public Declare PtrSafe Function CT_open Lib "TALVEN.dll" (ByVal readerName As String, ByVal mode As Long, _
    ByVal reserved As Long) As Long
Public Declare PtrSafe Function CT_close Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare PtrSafe Function GetUsbOpenMode Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare PtrSafe Sub SetUsbOpenMode Lib "TALVEN.dll" (ByVal slot As Long, ByVal reserved As Long)

' Card operations. Response buffers: Dim buf(0 To 255) As Byte, pass buf(0).
' ICC_reset writes one byte of length.
Public Declare PtrSafe Function ICC_reset Lib "TALVEN.dll" (ByVal slot As Long, ByRef atrLength As Byte, _
    ByRef atr As Byte) As Long
Public Declare PtrSafe Function ICC_tsi_api Lib "TALVEN.dll" (ByVal slot As Long, ByVal apduLength As Long, _
    ByRef apdu As Byte, ByRef responseLength As Long, ByRef response As Byte) As Long
Public Declare PtrSafe Function ICC_tsi_apiT0 Lib "TALVEN.dll" (ByVal slot As Long, ByVal apduLength As Long, _
    ByRef apdu As Byte, ByRef responseLength As Long, ByRef response As Byte) As Long
Public Declare PtrSafe Function ICC_read_file Lib "TALVEN.dll" (ByVal slot As Long, ByVal offset As Long, _
    ByVal length As Long, ByRef buffer As Byte) As Long
' The data buffer also receives any response data: give it 256 bytes of room.
Public Declare PtrSafe Function ICC_write_file Lib "TALVEN.dll" (ByVal slot As Long, ByVal offset As Long, _
    ByVal length As Long, ByRef data As Byte) As Long
Public Declare PtrSafe Function ICC_present Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare PtrSafe Sub ICC_set_NAD Lib "TALVEN.dll" (ByVal slot As Long, ByVal nodeAddress As Long)

' Card operations on hexadecimal text; text buffers need 511 characters.
' Lengths count characters. commandText is rewritten in place.
Public Declare PtrSafe Function ICC_resetVB Lib "TALVEN.dll" (ByVal slot As Long, ByRef atrTextLength As Long, _
    ByVal atrText As String) As Long
Public Declare PtrSafe Function ICC_tsi_apiVB Lib "TALVEN.dll" (ByVal slot As Long, _
    ByVal commandTextLength As Long, ByVal commandText As String, ByRef responseTextLength As Long, _
    ByVal responseText As String) As Long
Public Declare PtrSafe Function ICC_tsi_apiT0VB Lib "TALVEN.dll" (ByVal slot As Long, _
    ByVal commandTextLength As Long, ByVal commandText As String, ByRef responseTextLength As Long, _
    ByVal responseText As String) As Long

' Hexadecimal codecs; both return the address of their output buffer
' (LongPtr: 64 bits wide in 64-bit VBA).
' CHexToBin rewrites text in place; BinToCHex writes 2 * length + 1 characters.
Public Declare PtrSafe Function CHexToBin Lib "TALVEN.dll" (ByRef outBytes As Byte, ByVal text As String, _
    ByVal length As Long) As LongPtr
Public Declare PtrSafe Function BinToCHex Lib "TALVEN.dll" (ByVal outText As String, ByRef bytes As Byte, _
    ByVal length As Long) As LongPtr

' DES (8-byte key) and two-key triple DES (16-byte key), ECB, 0 to 512
' bytes; output rounded up to whole 8-byte blocks. Always &H9000.
Public Declare PtrSafe Function SingleDES Lib "TALVEN.dll" (ByVal mode As Long, ByRef key As Byte, _
    ByVal length As Long, ByRef inBytes As Byte, ByRef outBytes As Byte) As Long
Public Declare PtrSafe Function TripleDES Lib "TALVEN.dll" (ByVal mode As Long, ByRef key As Byte, _
    ByVal length As Long, ByRef inBytes As Byte, ByRef outBytes As Byte) As Long

' 4-byte MACs (8-byte IV); 0, or &H6700 when length is over 1024.
Public Declare PtrSafe Function SingleMAC Lib "TALVEN.dll" (ByRef key As Byte, ByRef iv As Byte, _
    ByVal length As Long, ByRef data As Byte, ByRef mac As Byte) As Long
Public Declare PtrSafe Function TripleMAC Lib "TALVEN.dll" (ByRef key As Byte, ByRef iv As Byte, _
    ByVal length As Long, ByRef data As Byte, ByRef mac As Byte) As Long

' SHA-1 into 20 bytes; 0 (1 when digest is missing).
Public Declare PtrSafe Function SHA1 Lib "TALVEN.dll" (ByRef data As Byte, ByVal length As Long, _
    ByRef digest As Byte) As Long

' Crypto on hexadecimal text. SHA1VB needs 41 characters of digestText and
' rewrites text in place; the MAC variants need 9 characters of macText.
Public Declare PtrSafe Function SHA1VB Lib "TALVEN.dll" (ByVal text As String, ByVal textLength As Long, _
    ByVal digestText As String) As Long
Public Declare PtrSafe Function SingleDESVB Lib "TALVEN.dll" (ByVal mode As Long, ByVal keyText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal outText As String) As Long
Public Declare PtrSafe Function TripleDESVB Lib "TALVEN.dll" (ByVal mode As Long, ByVal keyText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal outText As String) As Long
Public Declare PtrSafe Function SingleMACVB Lib "TALVEN.dll" (ByVal keyText As String, ByVal ivText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal macText As String) As Long
Public Declare PtrSafe Function TripleMACVB Lib "TALVEN.dll" (ByVal keyText As String, ByVal ivText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal macText As String) As Long

#Else

' Reader slots. CT_open gives the slot number 1 to 19, or -1.
Public Declare Function CT_open Lib "TALVEN.dll" (ByVal readerName As String, ByVal mode As Long, _
    ByVal reserved As Long) As Long
Public Declare Function CT_close Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare Function GetUsbOpenMode Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare Sub SetUsbOpenMode Lib "TALVEN.dll" (ByVal slot As Long, ByVal reserved As Long)

' Card operations. Response buffers: Dim buf(0 To 255) As Byte, pass buf(0).
' ICC_reset writes one byte of length.
Public Declare Function ICC_reset Lib "TALVEN.dll" (ByVal slot As Long, ByRef atrLength As Byte, _
    ByRef atr As Byte) As Long
Public Declare Function ICC_tsi_api Lib "TALVEN.dll" (ByVal slot As Long, ByVal apduLength As Long, _
    ByRef apdu As Byte, ByRef responseLength As Long, ByRef response As Byte) As Long
Public Declare Function ICC_tsi_apiT0 Lib "TALVEN.dll" (ByVal slot As Long, ByVal apduLength As Long, _
    ByRef apdu As Byte, ByRef responseLength As Long, ByRef response As Byte) As Long
Public Declare Function ICC_read_file Lib "TALVEN.dll" (ByVal slot As Long, ByVal offset As Long, _
    ByVal length As Long, ByRef buffer As Byte) As Long
' The data buffer also receives any response data: give it 256 bytes of room.
Public Declare Function ICC_write_file Lib "TALVEN.dll" (ByVal slot As Long, ByVal offset As Long, _
    ByVal length As Long, ByRef data As Byte) As Long
Public Declare Function ICC_present Lib "TALVEN.dll" (ByVal slot As Long) As Long
Public Declare Sub ICC_set_NAD Lib "TALVEN.dll" (ByVal slot As Long, ByVal nodeAddress As Long)

' Card operations on hexadecimal text; text buffers need 511 characters.
' Lengths count characters. commandText is rewritten in place.
Public Declare Function ICC_resetVB Lib "TALVEN.dll" (ByVal slot As Long, ByRef atrTextLength As Long, _
    ByVal atrText As String) As Long
Public Declare Function ICC_tsi_apiVB Lib "TALVEN.dll" (ByVal slot As Long, _
    ByVal commandTextLength As Long, ByVal commandText As String, ByRef responseTextLength As Long, _
    ByVal responseText As String) As Long
Public Declare Function ICC_tsi_apiT0VB Lib "TALVEN.dll" (ByVal slot As Long, _
    ByVal commandTextLength As Long, ByVal commandText As String, ByRef responseTextLength As Long, _
    ByVal responseText As String) As Long

' Hexadecimal codecs; both return the address of their output buffer.
' CHexToBin rewrites text in place; BinToCHex writes 2 * length + 1 characters.
Public Declare Function CHexToBin Lib "TALVEN.dll" (ByRef outBytes As Byte, ByVal text As String, _
    ByVal length As Long) As Long
Public Declare Function BinToCHex Lib "TALVEN.dll" (ByVal outText As String, ByRef bytes As Byte, _
    ByVal length As Long) As Long

' DES (8-byte key) and two-key triple DES (16-byte key), ECB, 0 to 512
' bytes; output rounded up to whole 8-byte blocks. Always &H9000.
Public Declare Function SingleDES Lib "TALVEN.dll" (ByVal mode As Long, ByRef key As Byte, _
    ByVal length As Long, ByRef inBytes As Byte, ByRef outBytes As Byte) As Long
Public Declare Function TripleDES Lib "TALVEN.dll" (ByVal mode As Long, ByRef key As Byte, _
    ByVal length As Long, ByRef inBytes As Byte, ByRef outBytes As Byte) As Long

' 4-byte MACs (8-byte IV); 0, or &H6700 when length is over 1024.
Public Declare Function SingleMAC Lib "TALVEN.dll" (ByRef key As Byte, ByRef iv As Byte, _
    ByVal length As Long, ByRef data As Byte, ByRef mac As Byte) As Long
Public Declare Function TripleMAC Lib "TALVEN.dll" (ByRef key As Byte, ByRef iv As Byte, _
    ByVal length As Long, ByRef data As Byte, ByRef mac As Byte) As Long

' SHA-1 into 20 bytes; 0 (1 when digest is missing).
Public Declare Function SHA1 Lib "TALVEN.dll" (ByRef data As Byte, ByVal length As Long, _
    ByRef digest As Byte) As Long

' Crypto on hexadecimal text. SHA1VB needs 41 characters of digestText and
' rewrites text in place; the MAC variants need 9 characters of macText.
Public Declare Function SHA1VB Lib "TALVEN.dll" (ByVal text As String, ByVal textLength As Long, _
    ByVal digestText As String) As Long
Public Declare Function SingleDESVB Lib "TALVEN.dll" (ByVal mode As Long, ByVal keyText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal outText As String) As Long
Public Declare Function TripleDESVB Lib "TALVEN.dll" (ByVal mode As Long, ByVal keyText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal outText As String) As Long
Public Declare Function SingleMACVB Lib "TALVEN.dll" (ByVal keyText As String, ByVal ivText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal macText As String) As Long
Public Declare Function TripleMACVB Lib "TALVEN.dll" (ByVal keyText As String, ByVal ivText As String, _
    ByVal reserved As Long, ByVal dataText As String, ByVal macText As String) As Long

#End If
