// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.x (SGML) et 2.x (XML) par libofx, qui lit le fichier elle-même.
#include "lecteurs.h"
#include "textes.h"

#include <QFile>

#include <libofx/libofx.h>

#include <cmath>
#include <ctime>
#include <map>

namespace kesmar::releves {

namespace {

struct Collecte {
    Releve *releve;
    std::map<QString, std::size_t> comptes;  // id → position dans releve->comptes
    bool latin = false;                      // encodage imposé par l'utilisateur : Windows-1252
};

QString texte(const Collecte &c, const char *brut, std::size_t taille) {
    const QByteArray o(brut, static_cast<qsizetype>(strnlen(brut, taille)));
    // libofx convertit d'ordinaire le jeu de caractères déclaré en UTF-8 ; un texte qui n'en est
    // pas (déclaration fausse ou absente) est lu en Windows-1252.
    try {
        return DecoderTexte(o, c.latin ? QStringLiteral("WINDOWS-1252") : QStringLiteral("UTF-8")).trimmed();
    } catch (const ErreurReleve &) {
        return DecoderTexte(o, QStringLiteral("WINDOWS-1252")).trimmed();
    }
}

QString dateDe(time_t t) {
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return QString();
    const int annee = tm.tm_year + 1900;
    if (annee < 1 || annee > 9999) return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(annee, 4, 10, QChar(u'0'))
        .arg(tm.tm_mon + 1, 2, 10, QChar(u'0'))
        .arg(tm.tm_mday, 2, 10, QChar(u'0'));
}

std::optional<std::int64_t> dixMilliemes(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e13) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(v * 10000.0));
}

CompteBanque &compte(Collecte &c, const QString &id) {
    auto it = c.comptes.find(id);
    if (it == c.comptes.end()) {
        it = c.comptes.emplace(id, c.releve->comptes.size()).first;
        CompteBanque cb;
        cb.id = id;
        c.releve->comptes.push_back(cb);
    }
    return c.releve->comptes[it->second];
}

int surCompte(const struct OfxAccountData data, void *d) {
    auto &c = *static_cast<Collecte *>(d);
    if (!data.account_id_valid) return 0;
    CompteBanque &cb = compte(c, texte(c, data.account_id, sizeof data.account_id));
    cb.libelle = data.account_number_valid ? texte(c, data.account_number, sizeof data.account_number) : cb.id;
    return 0;
}

int surReleve(const struct OfxStatementData data, void *d) {
    auto &c = *static_cast<Collecte *>(d);
    if (!data.account_id_valid) return 0;
    CompteBanque &cb = compte(c, texte(c, data.account_id, sizeof data.account_id));
    if (data.ledger_balance_valid) cb.solde = dixMilliemes(data.ledger_balance);
    if (data.ledger_balance_date_valid) cb.dateSolde = dateDe(data.ledger_balance_date);
    return 0;
}

int surTransaction(const struct OfxTransactionData data, void *d) {
    auto &c = *static_cast<Collecte *>(d);
    Ligne l;
    if (data.account_id_valid) {
        l.compteBanque = texte(c, data.account_id, sizeof data.account_id);
        compte(c, l.compteBanque);
    }
    if (data.fi_id_valid) l.idBanque = texte(c, data.fi_id, sizeof data.fi_id);
    const QString nom = data.name_valid ? texte(c, data.name, sizeof data.name) : QString();
    const QString memo = data.memo_valid ? texte(c, data.memo, sizeof data.memo) : QString();
    l.details = nom;
    if (!memo.isEmpty() && !nom.contains(memo)) l.details = nom.isEmpty() ? memo : nom + QStringLiteral(" - ") + memo;
    if (l.details.isEmpty() && data.check_number_valid)
        l.details = QStringLiteral("Chèque ") + texte(c, data.check_number, sizeof data.check_number);
    if (data.date_posted_valid) l.date = dateDe(data.date_posted);
    else if (data.date_initiated_valid) l.date = dateDe(data.date_initiated);
    const auto montant = data.amount_valid ? dixMilliemes(data.amount) : std::nullopt;
    if (montant) l.montant = *montant;
    if (data.fi_id_corrected_valid || data.fi_id_correction_action_valid) {
        l.correction = true;
        l.refus = kRefusCorrection;
    } else if (l.date.isEmpty()) {
        l.refus = kRefusDate;
    } else if (!montant) {
        l.refus = kRefusMontant;
    } else if (*montant == 0) {
        l.refus = kRefusMontantNul;
    }
    c.releve->lignes.push_back(std::move(l));
    return 0;
}

}  // namespace

Releve LireOfx(const QString &chemin, const Options &options) {
    Releve r;
    r.format = Format::Ofx;
    r.options = options;
    {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly)) throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (%1)").arg(f.errorString()));
        const QByteArray debut = f.read(4096).toUpper();
        if (!debut.contains("OFXHEADER") && !debut.contains("<OFX>") && !debut.contains("<OFX "))
            throw ErreurReleve(QStringLiteral("ce n'est pas un fichier OFX (ni « OFXHEADER » ni « <OFX> » au début)"));
        // Un OFX 1 déclare son jeu de caractères ; libofx rend les textes tels quels.
        r.encodage = debut.contains("CHARSET:1252") || debut.contains("CHARSET:ISO-8859-1") ||
                             debut.contains("ENCODING=\"WINDOWS-1252\"") || debut.contains("ENCODING=\"ISO-8859-1\"")
                         ? QStringLiteral("WINDOWS-1252")
                         : QStringLiteral("UTF-8");
        if (!options.encodage.isEmpty()) {
            const QString nom = NomEncodage(options.encodage);
            if (nom.isEmpty()) throw ErreurReleve(QStringLiteral("encodage « %1 » inconnu").arg(options.encodage));
            r.encodage = nom;
        }
    }
    // libofx écrit ses messages sur la sortie d'erreur : l'enfant n'en a que faire.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
        ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
    ofx_show_position = 0;
    Collecte c{&r, {}, !options.encodage.isEmpty() && r.encodage != QLatin1String("UTF-8")};
    LibofxContextPtr ctx = libofx_get_new_context();
    ofx_set_account_cb(ctx, surCompte, &c);
    ofx_set_statement_cb(ctx, surReleve, &c);
    ofx_set_transaction_cb(ctx, surTransaction, &c);
    const int rc = libofx_proc_file(ctx, QFile::encodeName(chemin).constData(), OFX);
    libofx_free_context(ctx);
    if (r.lignes.empty() && r.comptes.empty())
        throw ErreurReleve(rc != 0 ? QStringLiteral("fichier OFX illisible ou endommagé")
                                   : QStringLiteral("ce fichier OFX ne contient aucun relevé de compte"));
    return r;
}

}  // namespace kesmar::releves
