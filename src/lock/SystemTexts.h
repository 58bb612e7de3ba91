// The texts the system shows, in Shift-JIS as it keeps them.
#pragma once

// "パスワードを確認できません" / "設定値取得エラー"
inline constexpr char kPasswordUncheckable[] =
    "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68\x82\xF0\x8A\x6D\x94\x46\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
inline constexpr char kPasswordUncheckableCaption[] = "\x90\xDD\x92\xE8\x92\x6C\x8E\xE6\x93\xBE\x83\x47\x83\x89\x81\x5B";
// "ウィンドウが作成できません" / "初期化エラー"
inline constexpr char kWindowFailure[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xAA\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
inline constexpr char kWindowFailureCaption[] = "\x8F\x89\x8A\xFA\x89\xBB\x83\x47\x83\x89\x81\x5B";
// "MPR.DLLが見つかりません" / "TAVIR"
inline constexpr char kPasswordChangeMissing[] = "MPR.DLL\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
inline constexpr char kPasswordChangeMissingCaption[] = "TAVIR";
// "パスワード" (the prompt's label)
inline constexpr char kPasswordLabel[] = "\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68";
// "確認中" (the prompt's second line while the password is checked)
inline constexpr char kPasswordChecking[] = "\x8A\x6D\x94\x46\x92\x86";
// "●" (one per typed character)
inline constexpr char kPasswordBullet[] = "\x81\x9C";
// "アカウントが使用できません": the account was refused after the right
// password, and the service gave no words of its own that Shift-JIS can hold.
inline constexpr char kAccountRefused[] =
    "\x83\x41\x83\x4A\x83\x45\x83\x93\x83\x67\x82\xAA\x8E\x67\x97\x70\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "キーボードとマウスを確保できません（再試行中）": a line in the locked
// saver while another program holds the keyboard or the pointer.
inline constexpr char kGrabRefusedLine[] =
    "\x83\x4C\x81\x5B\x83\x7B\x81\x5B\x83\x68\x82\xC6\x83\x7D\x83\x45\x83\x58\x82\xF0\x8A\x6D\x95\xDB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x69\x8D\xC4\x8E\x8E\x8D\x73\x92\x86\x81\x6A";
