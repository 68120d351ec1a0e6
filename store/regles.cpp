// SPDX-License-Identifier: GPL-3.0-or-later
#include "regles.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace kesmar {

// Turns typed or stored text into checked dates and numbers, and amounts back into text.
// DateValide hands its ten ASCII bytes to JourValide, so both keep one date rule. Typed numbers go
// through EstNumerique, which rebuilds them in C form from the signs and decimal mark of the
// default locale. VersMonnaie turns a double into a whole count of ten-thousandths, and the
// writing methods work from that integer, so the text adds no rounding of its own. The UTF-8
// checks run directly on bytes.
bool DateValide(const QString &texte) {
    // Les octets d'un texte ASCII de dix caractères : la règle de JourValide, sans allocation.
    if (texte.size() != 10) return false;
    char octets[10];
    for (int k = 0; k < 10; ++k) {
        if (texte[k].unicode() > 0x7f) return false;
        octets[k] = static_cast<char>(texte[k].unicode());
    }
    return JourValide(std::string_view(octets, 10)).has_value();
}

std::optional<QDate> JourValide(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t debut[3] = {0, 5, 8}, longueur[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = debut[k]; i < debut[k] + longueur[k]; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            parts[k] = parts[k] * 10 + (t[i] - '0');
        }
    // QDate knows month lengths and leap years, so 2023-02-29 is refused; the empty date
    // 0000-00-00 stops here too.
    if (parts[0] < 1 || !QDate::isValid(parts[0], parts[1], parts[2])) return std::nullopt;
    return QDate(parts[0], parts[1], parts[2]);
}

bool EstNumerique(const QString &texte, double *valeur) {
    const QLocale loc;
    const QString virgule = loc.decimalPoint();
    const QString moins = loc.negativeSign();
    const QString plus = loc.positiveSign();
    const QString t = texte.trimmed();

    // Grammaire stricte : [signe] chiffres [décimale chiffres], au moins un chiffre.
    QString normal;
    normal.reserve(t.size());
    qsizetype i = 0;
    // The locale's own sign is tried first because it may not be the ASCII one, which is accepted
    // as well. The isEmpty test matters: every text starts with an empty string.
    if (t.startsWith(moins) && !moins.isEmpty()) {
        normal += u'-';
        i += moins.size();
    } else if (t.startsWith(u'-')) {
        normal += u'-';
        i = 1;
    } else if (t.startsWith(plus) && !plus.isEmpty()) {
        i += plus.size();
    } else if (t.startsWith(u'+')) {
        i = 1;
    }
    bool chiffre = false, decimale = false;
    while (i < t.size()) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            normal += c;
            chiffre = true;
            ++i;
        } else if (!decimale && QStringView(t).mid(i).startsWith(virgule)) {
            // Only one decimal mark is taken; a second one falls through to the refusal. With a
            // comma locale, « 12,5 » becomes « 12.5 ».
            normal += u'.';
            decimale = true;
            i += virgule.size();
        } else {
            return false;
        }
    }
    if (!chiffre) return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(normal, &ok);
    // A run of digits too long for a double is refused here rather than returned as infinity.
    if (!ok || !std::isfinite(d)) return false;
    if (valeur) *valeur = d;
    return true;
}

bool LireMontant(const QString &texte, double &montant) {
    QString t = texte;
    // The dot is replaced only when the text fails as typed, so a locale whose decimal mark is the
    // dot is unaffected. With a comma locale, « 12.5 » fails, becomes « 12,5 » and reads as 12.5.
    // On failure montant is left untouched.
    if (!EstNumerique(t)) t.replace(u'.', u',');
    double d = 0;
    if (!EstNumerique(t, &d)) return false;
    montant = d;
    return true;
}

QString DateDuJour(const QDate &jour) { return jour.toString(QStringLiteral("yyyy-MM-dd")); }

QString TexteNombre(double valeur) {
    if (valeur == 0) valeur = 0.0;  // pas de « -0 »
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(valeur, 'g', 15);
}

QString TexteMontantSaisie(double valeur) {
    const QString texte = TexteNombre(valeur);
    // Zero leaves here, having no exponent in its text, so log10 below never receives it.
    if (!std::isfinite(valeur) || !texte.contains(u'e', Qt::CaseInsensitive)) return texte;
    // 15 chiffres significatifs écrits en virgule fixe.
    const int exposant = static_cast<int>(std::floor(std::log10(std::fabs(valeur))));
    // Keeps 15 significant digits: 0.000025 has exponent -5, hence 19 decimals, trimmed below to
    // 0,000025 in a comma locale. For 1e15 the result would be -1, raised to 0.
    const int decimales = std::clamp(14 - exposant, 0, 400);
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString r = loc.toString(valeur, 'f', decimales);
    const QString virgule = loc.decimalPoint();
    // Zeros may go only after a decimal mark; without this test 1000000000000000 would shrink to
    // 1.
    if (decimales > 0 && r.contains(virgule)) {
        while (r.endsWith(u'0')) r.chop(1);
        if (r.endsWith(virgule)) r.chop(virgule.size());
    }
    return r;
}

Monnaie VersMonnaie(double valeur) {
    Monnaie m;
    m.origine = valeur;
    if (!std::isfinite(valeur)) {
        m.valide = false;
        return m;
    }
    // À égalité vers le pair ; le mode n'est changé (appel coûteux, une fois par ligne dans les
    // sommes de SQL) que s'il n'est pas déjà celui-là.
    const int ancien = std::fegetround();
    if (ancien != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double x = std::nearbyint(valeur * 10000.0);
    if (ancien != FE_TONEAREST) std::fesetround(ancien);
    // Casting a double outside the 64-bit range is undefined. 2^63 is exact as a double but one
    // more than the largest value, hence the strict upper bound; a product that overflowed to
    // infinity is stopped here too.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        m.valide = false;
        return m;
    }
    m.dixMilliemes = static_cast<std::int64_t>(x);
    return m;
}

char *EcrireDixMilliemes(std::int64_t dixMilliemes, char *t, int decimalesMin, char marque) {
    // En non signé : la valeur la plus négative n'a pas d'opposé signé.
    const bool negatif = dixMilliemes < 0;
    const std::uint64_t absolu =
        negatif ? 0 - static_cast<std::uint64_t>(dixMilliemes) : static_cast<std::uint64_t>(dixMilliemes);
    char *p = t;
    if (negatif) *p++ = '-';
    p = std::to_chars(p, t + 32, absolu / 10000).ptr;
    std::uint64_t fraction = absolu % 10000;
    int chiffres = 4;
    while (chiffres > decimalesMin && fraction % 10 == 0) {
        fraction /= 10;
        --chiffres;
    }
    if (chiffres == 0) return p;
    *p++ = marque;
    // Filled from the right so that leading zeros survive: for -5590300 the fraction 300 was cut
    // to 3 with two digits left, which writes « 03 » after « -559. ».
    for (int k = chiffres - 1; k >= 0; --k) {
        p[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return p + chiffres;
}

QString TexteDixMilliemes(std::int64_t dixMilliemes, const QLocale &loc, int decimalesMin) {
    char t[32];
    const char *fin = EcrireDixMilliemes(dixMilliemes, t, decimalesMin);
    QString texte;
    for (const char *c = t; c < fin; ++c) {
        // The digits were written with the default « . » mark; the locale's mark and minus are
        // strings, so the text is built by appending.
        if (*c == '.') texte += loc.decimalPoint();
        else if (*c == '-') texte += loc.negativeSign();
        else texte += QLatin1Char(*c);
    }
    return texte;
}

QString TexteMonnaie(const Monnaie &m) {
    if (!m.valide) return TexteNombre(m.origine);
    return TexteDixMilliemes(m.dixMilliemes, QLocale());
}

int LongueurSuiteUtf8(const unsigned char *p, const unsigned char *fin) {
    const unsigned char c = *p;
    int n = 0;
    std::uint32_t code = 0, minimum = 0;
    // The first byte gives the number of following bytes, its share of the code point, and the
    // smallest code that deserves this length.
    if ((c & 0xE0) == 0xC0) n = 1, code = c & 0x1F, minimum = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 2, code = c & 0x0F, minimum = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 3, code = c & 0x07, minimum = 0x10000;
    else return 0;
    // Refuses a sequence cut off by the end of the text before any byte past it is read.
    if (fin - p <= n) return 0;
    for (int k = 1; k <= n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80, so it is refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n + 1;
}

bool Utf8Valide(const unsigned char *s, std::size_t n) {
    const unsigned char *p = s, *fin = s + n;
    while (p < fin) {
        // Huit octets ASCII d'un coup : le cas de presque tous les textes.
        if (fin - p >= 8) {
            std::uint64_t mot;
            // Copied rather than read through a cast pointer, since p may not be aligned. The mask
            // then tests the high bit of all eight bytes, whatever the byte order.
            std::memcpy(&mot, p, 8);
            if ((mot & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int l = LongueurSuiteUtf8(p, fin);
        if (l == 0) return false;
        p += l;
    }
    return true;
}

}  // namespace kesmar
