// SPDX-License-Identifier: GPL-3.0-or-later
// Cibles des règles de saisie et des conversions en texte : des propriétés vérifiées
// contre une référence indépendante (le lecteur de dates de Qt, l'arithmétique entière),
// sous la locale française et sous la locale C.
#include "cibles.h"

#include "regles.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kesmar::fuzz {

void Echec(const char *fichier, int ligne, const char *condition) {
    std::fprintf(stderr, "%s:%d : propriété fausse : %s\n", fichier, ligne, condition);
    std::abort();
}

namespace {

const QLocale kLocales[] = {QLocale(QLocale::French, QLocale::France), QLocale::c()};

// Les octets lus de deux façons : UTF-8 (ce que l'on tape) et UTF-16 (ce que Qt tient).
QString enUtf8(const std::uint8_t *d, std::size_t n) {
    return QString::fromUtf8(reinterpret_cast<const char *>(d), static_cast<qsizetype>(n));
}
QString enUtf16(const std::uint8_t *d, std::size_t n) {
    std::u16string s(n / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), d, s.size() * 2);
    return QString::fromStdU16String(s);
}

bool chiffre(QChar c) { return c >= u'0' && c <= u'9'; }

void verifierDate(const QString &t) {
    QLocale::setDefault(kLocales[0]);
    const bool valide = DateValide(t);
    QLocale::setDefault(kLocales[1]);
    EXIGER(DateValide(t) == valide);  // la règle ne dépend pas de la locale
    const bool forme = t.size() == 10 && t[4] == u'-' && t[7] == u'-' && chiffre(t[0]) && chiffre(t[1]) &&
                       chiffre(t[2]) && chiffre(t[3]) && chiffre(t[5]) && chiffre(t[6]) && chiffre(t[8]) &&
                       chiffre(t[9]);
    // Référence : AAAA-MM-JJ en chiffres ASCII, et une date que Qt reconnaît (l'an 0 n'existe pas).
    const bool attendu = forme && QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid();
    EXIGER(valide == attendu);
}

// Un montant lu se relit : son texte (15 chiffres, sans séparateur de milliers) redonne le même texte.
void verifierMontant(const QString &t) {
    double parLocale[2] = {0, 0};
    bool lu[2] = {false, false};
    for (int l = 0; l < 2; ++l) {
        QLocale::setDefault(kLocales[l]);
        double m = 0;
        const bool ok = LireMontant(t, m);
        double e = 0;
        if (EstNumerique(t, &e)) EXIGER(ok && m == e);  // tel quel d'abord
        lu[l] = ok;
        parLocale[l] = m;
        if (!ok) continue;
        EXIGER(std::isfinite(m));
        const QString s = TexteNombre(m);
        EXIGER(!s.contains(QChar(0x202F)) && !s.contains(QChar(0xA0)) && !s.contains(u' '));
        // Les très grands et très petits nombres s'écrivent avec un exposant, que la lecture refuse.
        if (!s.contains(u'e', Qt::CaseInsensitive)) {
            double m2 = 0;
            EXIGER(LireMontant(s, m2));
            EXIGER(TexteNombre(m2) == s);
        }
    }
    // Un texte sans virgule se lit pareil en français (le point remplacé) et en C.
    if (lu[1] && !t.contains(u',')) EXIGER(lu[0] && parLocale[0] == parLocale[1]);
}

void verifierMonnaie(double v) {
    static const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    Monnaie reference = VersMonnaie(v);
    // Le résultat ne dépend pas du mode d'arrondi ambiant, qui est rendu tel quel.
    for (int mode : modes) {
        std::fesetround(mode);
        const Monnaie m = VersMonnaie(v);
        const int apres = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXIGER(apres == mode);
        EXIGER(m.valide == reference.valide);
        EXIGER(!m.valide || m.dixMilliemes == reference.dixMilliemes);
    }
    if (!reference.valide) {
        EXIGER(!std::isfinite(v) || std::fabs(v) * 10000.0 >= 9.2e18);
        for (const QLocale &loc : kLocales) {
            QLocale::setDefault(loc);
            (void)TexteMonnaie(reference);
        }
        return;
    }
    // Au plus un demi dix-millième d'écart (plus l'arrondi du produit pour les très grandes valeurs).
    const long double exact = static_cast<long double>(v) * 10000.0L;
    const long double ecart = std::fabs(static_cast<long double>(reference.dixMilliemes) - exact);
    EXIGER(ecart <= 0.5L + std::fabs(exact) * 0x1p-52L);
    const bool negatif = reference.dixMilliemes < 0;
    const std::uint64_t absolu = negatif ? 0 - static_cast<std::uint64_t>(reference.dixMilliemes)
                                         : static_cast<std::uint64_t>(reference.dixMilliemes);
    for (const QLocale &loc : kLocales) {
        QLocale::setDefault(loc);
        QString s = TexteMonnaie(reference);
        // Relu en entiers : signe de la locale, chiffres, séparateur décimal, 1 à 4 chiffres sans 0 final.
        EXIGER(s.startsWith(loc.negativeSign()) == negatif);
        if (negatif) s.remove(0, loc.negativeSign().size());
        const qsizetype virgule = s.indexOf(loc.decimalPoint());
        const QString entier = virgule < 0 ? s : s.left(virgule);
        QString fraction = virgule < 0 ? QString() : s.mid(virgule + loc.decimalPoint().size());
        EXIGER(!entier.isEmpty() && entier.size() <= 15);
        for (QChar c : entier) EXIGER(chiffre(c));
        EXIGER(virgule < 0 || (!fraction.isEmpty() && fraction.size() <= 4 && !fraction.endsWith(u'0')));
        for (QChar c : fraction) EXIGER(chiffre(c));
        while (fraction.size() < 4) fraction += u'0';
        EXIGER(entier.toULongLong() * 10000u + fraction.toULongLong() == absolu);
    }
}

}  // namespace

int EprouverDate(const std::uint8_t *d, std::size_t n) {
    verifierDate(enUtf8(d, n));
    verifierDate(enUtf16(d, n));
    // Toute date du calendrier de l'an 1 à l'an 9999, écrite par le programme, est valide.
    if (n >= 4) {
        std::uint32_t jour = 0;
        std::memcpy(&jour, d, 4);
        const QDate q = QDate::fromJulianDay(QDate(1, 1, 1).toJulianDay() + jour % 3652059u);
        QLocale::setDefault(kLocales[0]);
        EXIGER(DateValide(DateDuJour(q)));
    }
    return 0;
}

int EprouverMontant(const std::uint8_t *d, std::size_t n) {
    verifierMontant(enUtf8(d, n));
    verifierMontant(enUtf16(d, n));
    return 0;
}

int EprouverMonnaie(const std::uint8_t *d, std::size_t n) {
    // Les 8 premiers octets : un double quelconque (NaN, infinis, dénormaux compris).
    double v = 0;
    std::memcpy(&v, d, n < 8 ? n : 8);
    verifierMonnaie(v);
    // Le reste : un montant tapé, lu sous chaque locale puis converti.
    if (n > 8) {
        const QString t = enUtf8(d + 8, n - 8);
        for (const QLocale &loc : kLocales) {
            QLocale::setDefault(loc);
            double m = 0;
            if (LireMontant(t, m)) verifierMonnaie(m);
        }
    }
    return 0;
}

}  // namespace kesmar::fuzz
