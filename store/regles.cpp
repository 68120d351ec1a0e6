// SPDX-License-Identifier: GPL-3.0-or-later
#include "regles.h"

#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace kesmar {

namespace {

bool chiffresAscii(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

bool DateValide(const QString &texte) {
    if (texte.size() != 10) return false;
    if (texte[4] != u'-' || texte[7] != u'-') return false;
    const QStringView v(texte);
    if (!chiffresAscii(v.mid(0, 4)) || !chiffresAscii(v.mid(5, 2)) || !chiffresAscii(v.mid(8, 2))) return false;
    const int a = v.mid(0, 4).toInt();
    const int m = v.mid(5, 2).toInt();
    const int j = v.mid(8, 2).toInt();
    return a >= 1 && QDate(a, m, j).isValid();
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
    if (!ok || !std::isfinite(d)) return false;
    if (valeur) *valeur = d;
    return true;
}

bool LireMontant(const QString &texte, double &montant) {
    QString t = texte;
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
    if (!std::isfinite(valeur) || !texte.contains(u'e', Qt::CaseInsensitive)) return texte;
    // 15 chiffres significatifs écrits en virgule fixe.
    const int exposant = static_cast<int>(std::floor(std::log10(std::fabs(valeur))));
    const int decimales = std::clamp(14 - exposant, 0, 400);
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString r = loc.toString(valeur, 'f', decimales);
    const QString virgule = loc.decimalPoint();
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
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        m.valide = false;
        return m;
    }
    m.dixMilliemes = static_cast<std::int64_t>(x);
    return m;
}

QString TexteMonnaie(const Monnaie &m) {
    if (!m.valide) return TexteNombre(m.origine);
    const QLocale loc;
    const bool negatif = m.dixMilliemes < 0;
    // En non signé : la valeur la plus négative n'a pas d'opposé signé.
    const std::uint64_t absolu = negatif ? (0 - static_cast<std::uint64_t>(m.dixMilliemes))
                                         : static_cast<std::uint64_t>(m.dixMilliemes);
    QString texte = QString::number(absolu / 10000);
    std::uint64_t fraction = absolu % 10000;
    if (fraction != 0) {
        QString f = QStringLiteral("%1").arg(fraction, 4, 10, QChar(u'0'));
        while (f.endsWith(u'0')) f.chop(1);
        texte += loc.decimalPoint() + f;
    }
    if (negatif) texte.prepend(loc.negativeSign());
    return texte;
}

}  // namespace kesmar
