// SPDX-License-Identifier: GPL-3.0-or-later
#include "textes.h"

#include <QDate>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <memory>

namespace kesmar::releves {

// ---------------------------------------------------------------- encodage

namespace {

// Windows-1252 : les 32 caractères de 0x80 à 0x9F (0 : non attribué).
constexpr char16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Widens each byte to the code point of the same number, which is exactly Latin-1, then corrects
// the bytes where the named encoding differs. Names are compared in upper case; an unlisted name
// is read as Latin-1. Nothing can fail here: a byte with no entry in the table keeps its own
// number.
QString decoderOctetParOctet(const QByteArray &o, const QString &nom) {
    QString s;
    s.resize(o.size());
    QChar *d = s.data();
    for (qsizetype i = 0; i < o.size(); ++i) {
        // char may be signed: without this cast, bytes from 0x80 up could be negative and neither
        // the range test nor the table index would work.
        const auto c = static_cast<unsigned char>(o[i]);
        char16_t u = c;
        if (nom == QLatin1String("WINDOWS-1252") && c >= 0x80 && c <= 0x9F && kCp1252[c - 0x80]) u = kCp1252[c - 0x80];
        if (nom == QLatin1String("ISO-8859-15")) {
            switch (c) {
            case 0xA4: u = 0x20AC; break;
            case 0xA6: u = 0x0160; break;
            case 0xA8: u = 0x0161; break;
            case 0xB4: u = 0x017D; break;
            case 0xB8: u = 0x017E; break;
            case 0xBC: u = 0x0152; break;
            case 0xBD: u = 0x0153; break;
            case 0xBE: u = 0x0178; break;
            default: break;
            }
        }
        d[i] = QChar(u);
    }
    return s;
}

// Strict test and decoding in one pass; texte is written only on success and may be null when the
// verdict alone matters.
bool utf8Valide(const QByteArray &o, QString *texte) {
    // Stateless: a sequence cut off at the end of the data counts as an error instead of being
    // held for a next call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object and the conversion runs on assignment to a QString, so
    // hasError() means something only after this line.
    QString t = dec.decode(o);
    if (dec.hasError()) return false;
    if (texte) *texte = std::move(t);
    return true;
}

}  // namespace

// Order matters: mark removed, binary data refused, then the caller's encoding if given, otherwise
// strict UTF-8, and uchardet as a last resort.
QString DecoderTexte(const QByteArray &brut, const QString &encodage, QString *utilise) {
    QByteArray o = brut;
    if (o.startsWith("\xEF\xBB\xBF")) o.remove(0, 3);
    // Done before any decoding, since a zero byte is valid UTF-8 and would pass the later test.
    // UTF-16 text with ordinary Latin letters is refused here too.
    if (o.contains('\0'))
        throw ErreurReleve(QStringLiteral("ce n'est pas un fichier texte (il contient des octets nuls)"));
    QString nom = encodage.isEmpty() ? QString() : NomEncodage(encodage);
    if (!encodage.isEmpty() && nom.isEmpty())
        throw ErreurReleve(QStringLiteral("encodage « %1 » inconnu (utf-8, latin-1, windows-1252 ou iso-8859-15)").arg(encodage));
    QString texte;
    if (nom.isEmpty()) {
        // UTF-8 goes first because its rules are strict: accented single-byte text rarely
        // satisfies them by chance. Pure ASCII and an empty file also end here.
        if (utf8Valide(o, &texte)) {
            if (utilise) *utilise = QStringLiteral("UTF-8");
            return texte;
        }
        // The deleter frees the detector even when the unknown charset below throws.
        std::unique_ptr<struct uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
        uchardet_handle_data(ud.get(), o.constData(), static_cast<size_t>(o.size()));
        // uchardet gives its final verdict only once the end of the data is announced, so this
        // comes before reading the charset.
        uchardet_data_end(ud.get());
        const QString vu = QString::fromLatin1(uchardet_get_charset(ud.get())).toUpper();
        // Pas de l'UTF-8 : un fichier de banque français est alors en Latin-1 ou Windows-1252
        // (uchardet hésite souvent entre les encodages d'Europe de l'Ouest sur peu d'accents).
        if (vu == QLatin1String("ISO-8859-15")) nom = vu;
        else if (vu == QLatin1String("ISO-8859-1") || vu == QLatin1String("WINDOWS-1252") ||
                 vu == QLatin1String("ISO-8859-2") || vu == QLatin1String("WINDOWS-1250") ||
                 vu == QLatin1String("ISO-8859-9") || vu == QLatin1String("WINDOWS-1258") ||
                 vu == QLatin1String("ISO-8859-3") || vu == QLatin1String("ISO-8859-16"))
            nom = QStringLiteral("WINDOWS-1252");
        else
            throw ErreurReleve(QStringLiteral("encodage du texte inconnu (%1) : choisissez-le (utf-8, latin-1 ou "
                                              "windows-1252)")
                                   .arg(vu.isEmpty() ? QStringLiteral("ni UTF-8 ni Latin-1") : vu));
    }
    if (utilise) *utilise = nom;
    if (nom == QLatin1String("UTF-8")) {
        // Reached only when the caller asked for UTF-8: the detection branch has already returned
        // its UTF-8 text.
        if (!utf8Valide(o, &texte)) throw ErreurReleve(QStringLiteral("le texte n'est pas de l'UTF-8 valable"));
        return texte;
    }
    return decoderOctetParOctet(o, nom);
}

// Canonical decomposition splits « é » into « e » and a combining accent, which the loop drops: «
// Débit » gives « debit ». Letters without such a decomposition, like « œ », stay as they are.
QString SansAccents(const QString &texte) {
    const QString d = texte.normalized(QString::NormalizationForm_D);
    QString s;
    s.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing) s += c.toLower();
    return s;
}

// ---------------------------------------------------------------- dates

namespace {

// The views point into the text that was cut up, which must outlive them. n is both the number of
// groups found and the next slot, so decouper() needs a fresh Parties.
struct Parties {
    QStringView p[3];
    int n = 0;
};

// Trois groupes de chiffres, séparés par « / - . ' » ou des espaces, puis au plus une heure.
bool decouper(QStringView t, Parties &r) {
    t = t.trimmed();
    qsizetype i = 0;
    while (r.n < 3) {
        const qsizetype debut = i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
        if (i == debut) return false;
        r.p[r.n++] = t.mid(debut, i - debut);
        if (r.n == 3) break;
        const qsizetype sep = i;
        while (i < t.size() && (t[i] == u'/' || t[i] == u'-' || t[i] == u'.' || t[i] == u'\'' || t[i] == u' ')) ++i;
        // One to three separator characters, so « 5 / 10 / 2020 » passes, but not groups that
        // touch or stand further apart.
        if (i == sep || i - sep > 3) return false;
    }
    if (i == t.size()) return true;
    // Une heure après la date : « 12:00 », « T12:00:00 ».
    if (t[i] != u' ' && t[i] != u'T') return false;
    // The time is only checked for plausible characters; its value is not read.
    for (qsizetype k = i + 1; k < t.size(); ++k)
        if (!(t[k].isDigit() || t[k] == u':' || t[k] == u'.' || t[k] == u' ')) return false;
    return true;
}

// Last step for all dates: chiffresAnnee is the length of the year as written, because the number
// alone cannot tell « 20 » from « 0020 ».
std::optional<QString> fabriquer(int a, int m, int j, qsizetype chiffresAnnee) {
    // 69 gives 2069 and 70 gives 1970.
    if (chiffresAnnee == 2) a += a < 70 ? 2000 : 1900;
    else if (chiffresAnnee != 4) return std::nullopt;
    // QDate also knows month lengths and leap years: 29/02/2023 is refused, 29/02/2024 accepted.
    if (a < 1 || a > 9999 || !QDate::isValid(a, m, j)) return std::nullopt;
    return QStringLiteral("%1-%2-%3").arg(a, 4, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')).arg(j, 2, 10, QChar(u'0'));
}

// isDigit() accepts the digits of other scripts, hence the extra limit to ASCII.
bool huitChiffres(QStringView t) {
    if (t.size() != 8) return false;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() >= 128) return false;
    return true;
}

}  // namespace

std::optional<QString> LireDate(QStringView texte, OrdreDate ordre) {
    const QStringView t = texte.trimmed();
    // AAAAMMJJ collé, et plus bas l'année en tête : ces dates se lisent quel que soit l'ordre
    // des autres (un jour-mois collé, « 15122026 », n'aurait pas de mois 20 ou 19).
    if (huitChiffres(t)) return fabriquer(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt(), 4);
    Parties p;
    if (!decouper(t, p)) return std::nullopt;
    // Bounds the groups before toInt(), so that a long run of digits cannot overflow.
    for (const QStringView &v : p.p)
        if (v.size() > 4) return std::nullopt;
    if (p.p[0].size() == 4) return fabriquer(p.p[0].toInt(), p.p[1].toInt(), p.p[2].toInt(), 4);
    if (p.p[0].size() > 2 || p.p[1].size() > 2) return std::nullopt;
    // « 05/10/2020 » gives 2020-10-05 day first and 2020-05-10 month first. A year of one or three
    // digits is refused in fabriquer().
    switch (ordre) {
    case OrdreDate::JourMoisAnnee: return fabriquer(p.p[2].toInt(), p.p[1].toInt(), p.p[0].toInt(), p.p[2].size());
    case OrdreDate::MoisJourAnnee: return fabriquer(p.p[2].toInt(), p.p[0].toInt(), p.p[1].toInt(), p.p[2].size());
    // A four-digit leading year was handled above; what remains, such as « 20-10-05 », is not
    // guessed at.
    case OrdreDate::AnneeMoisJour:
    case OrdreDate::Inconnu: break;
    }
    return std::nullopt;
}

OrdreDate DevinerOrdre(const QStringList &dates) {
    // Les dates à l'année en tête se lisent seules : l'ordre se devine sur les autres.
    bool amj = false, jma = false, mja = false, indecises = false;
    for (const QString &d : dates) {
        Parties p;
        const QStringView t = QStringView(d).trimmed();
        if (huitChiffres(t)) {
            amj = true;
            continue;
        }
        // An unreadable entry, a heading for instance, neither votes nor blocks the others.
        if (!decouper(t, p)) continue;
        if (p.p[0].size() == 4) amj = true;
        else if (p.p[0].toInt() > 12) jma = true;
        else if (p.p[1].toInt() > 12) mja = true;
        else indecises = true;
    }
    // One clear date is enough: with « 05/10/2020 » and « 25/10/2020 », the second settles day
    // first and the undecided one does not count.
    if (jma != mja) return jma ? OrdreDate::JourMoisAnnee : OrdreDate::MoisJourAnnee;
    // Here either no date settled day against month, or both orders were seen. Year first is
    // returned only if no date was left undecided.
    return amj && !jma && !indecises ? OrdreDate::AnneeMoisJour : OrdreDate::Inconnu;
}

// ---------------------------------------------------------------- montants

namespace {

bool estGroupeEspace(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\''; }

// Ôte symbole monétaire et signe ; renvoie le corps, négatif ou non.
QString corpsMontant(QStringView texte, bool &negatif, bool &ok) {
    QString s = texte.trimmed().toString();
    negatif = false;
    ok = true;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negatif = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    // Symbols go before the sign, so that in « 12,50- EUR » the minus becomes the last character.
    for (const QString &symbole : {QStringLiteral("EUR"), QStringLiteral("€"), QStringLiteral("$"), QStringLiteral("£")}) {
        if (s.endsWith(symbole, Qt::CaseInsensitive)) s = s.left(s.size() - symbole.size()).trimmed();
        if (s.startsWith(symbole, Qt::CaseInsensitive)) s = s.mid(symbole.size()).trimmed();
    }
    int signes = 0;
    auto signe = [&](QChar c) { return c == u'-' || c == u'+' || c == QChar(0x2212); };
    if (!s.isEmpty() && signe(s.front())) {
        // The sign flips what the parentheses said: « (12) » is negative, « (-12) » positive.
        negatif = negatif != (s.front() != u'+');
        s = s.mid(1).trimmed();
        ++signes;
    }
    if (!s.isEmpty() && signe(s.back())) {
        negatif = negatif != (s.back() != u'+');
        s.chop(1);
        s = s.trimmed();
        ++signes;
    }
    if (signes > 1) ok = false;
    return s;
}

}  // namespace

// Reads left to right, counting digits per group, then builds the integer without floating point.
// With a decimal comma, « 1 234,56 » gives integer digits 1234 and fraction 56, hence 12345600.
std::optional<std::int64_t> LireMontantReleve(QStringView texte, QChar decimale) {
    if (decimale != u',' && decimale != u'.') return std::nullopt;
    bool negatif = false, ok = true;
    const QString s = corpsMontant(texte, negatif, ok);
    if (!ok || s.isEmpty()) return std::nullopt;
    const QChar autre = decimale == u',' ? u'.' : u',';
    QString entiers, fraction;
    bool dansFraction = false;
    int groupe = -1;  // chiffres depuis le dernier séparateur de groupes (-1 : aucun séparateur)
    int premierGroupe = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            if (dansFraction) fraction += c;
            else {
                entiers += c;
                if (groupe >= 0) ++groupe;
                else ++premierGroupe;
            }
        } else if (c == decimale) {
            // « ,50 » is accepted as zero and a half, but not a lone mark or a second one.
            if (dansFraction || (entiers.isEmpty() && i + 1 >= s.size())) return std::nullopt;
            if (groupe >= 0 && groupe != 3) return std::nullopt;
            dansFraction = true;
        } else if (!dansFraction && (estGroupeEspace(c) || c == autre)) {
            // A separator needs digits before it, at most three in the first group and exactly
            // three in later ones: « 1234 567 » is refused, « 1234567 » is not.
            if (entiers.isEmpty() || (groupe >= 0 && groupe != 3) || (groupe < 0 && premierGroupe > 3)) return std::nullopt;
            // Plusieurs espaces de suite ne font qu'un séparateur.
            if (estGroupeEspace(c) && i + 1 < s.size() && estGroupeEspace(s[i + 1])) continue;
            groupe = 0;
        } else {
            return std::nullopt;
        }
    }
    // The last group must be complete too: « 1 23 » fails here. Fraction digits leave this count
    // alone.
    if (groupe >= 0 && groupe != 3) return std::nullopt;
    if (entiers.isEmpty() && fraction.isEmpty()) return std::nullopt;
    if (dansFraction && fraction.isEmpty()) return std::nullopt;
    // Zéros de tête ôtés, au plus 13 chiffres avant la virgule (le double garde alors le centime).
    while (entiers.size() > 1 && entiers.front() == u'0') entiers.remove(0, 1);
    if (entiers.size() > 13) return std::nullopt;
    std::int64_t n = entiers.isEmpty() ? 0 : entiers.toLongLong();
    QString f = fraction.left(4);
    while (f.size() < 4) f += u'0';
    // Thirteen digits times 10000 stay below 10^17, well within 64 bits.
    n = n * 10000 + f.toLongLong();
    // Au-delà du dix-millième : arrondi au plus proche, à égalité vers le pair.
    if (fraction.size() > 4) {
        const QString reste = fraction.mid(4);
        const int premier = reste[0].digitValue();
        bool auDela = false;
        for (qsizetype k = 1; k < reste.size(); ++k) auDela = auDela || reste[k] != u'0';
        // « 0,00005 » falls to 0 and « 0,00015 » rises to 2, both ties going to the even number; «
        // 0,000051 » is past the tie and gives 1. The sign is applied afterwards, so rounding is
        // symmetric.
        if (premier > 5 || (premier == 5 && (auDela || (n % 2) == 1))) ++n;
    }
    return negatif ? -n : n;
}

// Each amount votes from its last comma and last point. With both present, the rightmost is the
// decimal mark: « 1.234,56 » votes comma.
QChar DevinerDecimale(const QStringList &montants) {
    bool virgule = false, point = false, ambigu = false;
    for (const QString &m : montants) {
        bool negatif = false, ok = true;
        const QString s = corpsMontant(m, negatif, ok);
        const qsizetype v = s.lastIndexOf(u','), p = s.lastIndexOf(u'.');
        if (v < 0 && p < 0) continue;
        if (v >= 0 && p >= 0) {
            (v > p ? virgule : point) = true;
            continue;
        }
        const QChar c = v >= 0 ? u',' : u'.';
        const qsizetype pos = v >= 0 ? v : p;
        if (s.count(c) > 1) {
            (c == u',' ? point : virgule) = true;  // séparateur de groupes répété
            continue;
        }
        const qsizetype apres = s.size() - pos - 1;
        // Three digits after a single mark may be a group or a fraction, so « 1,234 » does not
        // vote; « 12,5 » does.
        if (apres == 3) ambigu = true;
        else (c == u',' ? virgule : point) = true;
    }
    if (virgule && point) return QChar();
    if (virgule) return u',';
    if (point) return u'.';
    // With no mark in any amount the choice changes nothing, so comma is returned; null is kept
    // for amounts that are truly ambiguous.
    return ambigu ? QChar() : QChar(u',');
}

}  // namespace kesmar::releves
