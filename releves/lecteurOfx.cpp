// SPDX-License-Identifier: GPL-3.0-or-later
// OFX 1.x (SGML) et 2.x (XML) par libofx, qui lit le fichier elle-même.
#include "lecteurs.h"
#include "textes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>

#include <libofx/libofx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

namespace kesmar::releves {

namespace {

// Les dates d'une transaction telles que le fichier les écrit. libofx rend une date illisible
// (« 2020XX05 ») comme l'heure présente, normalise un mois 13 au mois suivant et déplace un jour
// d'après le fuseau ; la date lue ici est celle que la banque a écrite, AAAAMMJJ.
struct DatesBrutes {
    QByteArray fitid, posted, user;
    qsizetype debut = 0, fin = -1;  // le bloc <STMTTRN>…</STMTTRN> dans le fichier ; fin -1 : sans fin claire
};

// Le solde de fin d'un relevé (<STMTRS>, <CCSTMTRS> ou <INVSTMTRS>) tel que le fichier l'écrit :
// sa date (DTASOF de <LEDGERBAL>) et le numéro du compte, pour vérifier que libofx parle du même.
struct SoldeBrut {
    QByteArray acctid, dtasof;
};

struct Collecte {
    Releve *releve;
    std::map<QString, std::size_t> comptes;  // id → position dans releve->comptes
    bool latin = false;                      // encodage imposé par l'utilisateur : Windows-1252
    std::vector<DatesBrutes> dates;          // une par <STMTTRN>, dans l'ordre du fichier
    std::vector<SoldeBrut> soldes;           // un par relevé, dans l'ordre du fichier
    std::size_t vues = 0;                    // transactions déjà rendues par libofx
    std::size_t relevesVus = 0;              // relevés rendus par libofx dans la lecture en cours
    QHash<QByteArray, std::size_t> parFitid; // fait à la première transaction hors de l'ordre
};

// La valeur de l'élément « tag » (en majuscules) d'un bloc : après la balise, jusqu'au prochain
// « < » ou à la fin de la ligne. « haut » est le bloc en majuscules, pour trouver la balise
// quelle que soit sa casse ; la valeur est prise dans « bloc », tel quel.
QByteArray valeur(const QByteArray &bloc, const QByteArray &haut, const char *tag) {
    const qsizetype i = haut.indexOf(tag);
    if (i < 0) return {};
    const qsizetype debut = i + qsizetype(std::strlen(tag));
    qsizetype fin = debut;
    while (fin < bloc.size() && bloc[fin] != '<' && bloc[fin] != '\n' && bloc[fin] != '\r') ++fin;
    return bloc.mid(debut, fin - debut).trimmed();
}

std::vector<DatesBrutes> datesBrutes(const QByteArray &fichier, const QByteArray &haut) {
    std::vector<DatesBrutes> r;
    for (qsizetype i = haut.indexOf("<STMTTRN>"); i >= 0;) {
        const qsizetype suivant = haut.indexOf("<STMTTRN>", i + 9);
        const qsizetype n = suivant < 0 ? -1 : suivant - i;
        const QByteArray bloc = fichier.mid(i, n), blocHaut = haut.mid(i, n);
        const qsizetype fin = blocHaut.indexOf("</STMTTRN>");
        r.push_back({valeur(bloc, blocHaut, "<FITID>"), valeur(bloc, blocHaut, "<DTPOSTED>"), valeur(bloc, blocHaut, "<DTUSER>"), i,
                     fin < 0 ? -1 : i + fin + 10});
        i = suivant;
    }
    return r;
}

// libofx rend les relevés dans l'ordre du fichier, chacun à sa balise de fin.
std::vector<SoldeBrut> soldesBruts(const QByteArray &fichier, const QByteArray &haut) {
    std::vector<SoldeBrut> r;
    const auto prochain = [&](qsizetype depuis) {
        qsizetype i = -1;
        for (const char *tag : {"<STMTRS>", "<CCSTMTRS>", "<INVSTMTRS>"}) {
            const qsizetype j = haut.indexOf(tag, depuis);
            if (j >= 0 && (i < 0 || j < i)) i = j;
        }
        return i;
    };
    for (qsizetype i = prochain(0); i >= 0;) {
        const qsizetype suivant = prochain(i + 1);
        const qsizetype n = suivant < 0 ? -1 : suivant - i;
        const QByteArray bloc = fichier.mid(i, n), blocHaut = haut.mid(i, n);
        // Le premier ACCTID est celui du compte du relevé (BANKACCTFROM/CCACCTFROM) ; le DTASOF
        // cherché est celui de <LEDGERBAL>, pas celui de <AVAILBAL>.
        SoldeBrut s{valeur(bloc, blocHaut, "<ACCTID>"), {}};
        const qsizetype solde = blocHaut.indexOf("<LEDGERBAL>");
        if (solde >= 0) {
            const qsizetype fin = blocHaut.indexOf("</LEDGERBAL>", solde);
            const qsizetype n2 = fin < 0 ? -1 : fin - solde;
            s.dtasof = valeur(bloc.mid(solde, n2), blocHaut.mid(solde, n2), "<DTASOF>");
        }
        r.push_back(std::move(s));
        i = suivant;
    }
    return r;
}

// libofx range chaque transaction dans un arbre dont elle recompte tous les nœuds à chaque
// ajout : un relevé de 10 000 transactions lui prend des secondes. Au-delà de kOfxParLot
// transactions, le fichier est donc lu en lots : chaque lot est le fichier entier (en-tête,
// comptes, soldes) où ne restent que ses transactions, dans l'ordre. Un bloc sans fin claire :
// pas de lots, le fichier est lu tel quel.
std::vector<QByteArray> lotsDeTransactions(const QByteArray &fichier, const std::vector<DatesBrutes> &blocs) {
    if (blocs.size() <= std::size_t(kOfxParLot)) return {};
    for (std::size_t k = 0; k < blocs.size(); ++k)
        if (blocs[k].fin < 0 || (k + 1 < blocs.size() && blocs[k].fin > blocs[k + 1].debut)) return {};
    std::vector<QByteArray> lots;
    for (std::size_t premier = 0; premier < blocs.size(); premier += std::size_t(kOfxParLot)) {
        const std::size_t dernier = std::min(blocs.size(), premier + std::size_t(kOfxParLot));
        QByteArray lot = fichier.left(blocs[0].debut);
        for (std::size_t k = 0; k < blocs.size(); ++k) {
            if (k >= premier && k < dernier) lot += fichier.mid(blocs[k].debut, blocs[k].fin - blocs[k].debut);
            // Ce qui sépare deux transactions (fin d'un compte, début du suivant…) reste toujours.
            const qsizetype suite = k + 1 < blocs.size() ? blocs[k + 1].debut : fichier.size();
            lot += fichier.mid(blocs[k].fin, suite - blocs[k].fin);
        }
        lots.push_back(std::move(lot));
    }
    return lots;
}

// AAAAMMJJ[HHMMSS…] → AAAA-MM-JJ ; "" si la date n'existe pas.
QString dateBrute(const QByteArray &v) {
    if (v.size() < 8) return QString();
    for (int k = 0; k < 8; ++k)
        if (v[k] < '0' || v[k] > '9') return QString();
    const QDate d(v.left(4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt());
    return d.isValid() && d.year() >= 1 ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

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
    // La date est celle que la banque écrit (libofx la déplace d'après le fuseau et rend une
    // date illisible comme l'heure présente) ; sans date lisible, pas de date du solde.
    const std::size_t k = c.relevesVus++;
    if (k < c.soldes.size() && !c.soldes[k].acctid.isEmpty() &&
        QByteArray(data.account_id, static_cast<qsizetype>(strnlen(data.account_id, sizeof data.account_id)))
            .contains(c.soldes[k].acctid))
        cb.dateSolde = dateBrute(c.soldes[k].dtasof);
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
    // Le bloc du fichier de cette transaction : le suivant dans l'ordre, ou celui de son FITID.
    const DatesBrutes *brutes = nullptr;
    const QByteArray fitid = data.fi_id_valid ? QByteArray(data.fi_id, static_cast<qsizetype>(strnlen(data.fi_id, sizeof data.fi_id))).trimmed()
                                              : QByteArray();
    if (c.vues < c.dates.size() && c.dates[c.vues].fitid == fitid) brutes = &c.dates[c.vues];
    if (!brutes && !fitid.isEmpty()) {
        if (c.parFitid.isEmpty())
            for (std::size_t k = c.dates.size(); k-- > 0;) c.parFitid.insert(c.dates[k].fitid, k);
        const auto it = c.parFitid.constFind(fitid);
        if (it != c.parFitid.constEnd()) brutes = &c.dates[*it];
    }
    ++c.vues;
    if (data.date_posted_valid) l.date = brutes && !brutes->posted.isEmpty() ? dateBrute(brutes->posted) : dateDe(data.date_posted);
    else if (data.date_initiated_valid) l.date = brutes && !brutes->user.isEmpty() ? dateBrute(brutes->user) : dateDe(data.date_initiated);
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
    std::vector<DatesBrutes> dates;
    std::vector<SoldeBrut> soldes;
    std::vector<QByteArray> lots;  // vide : le fichier est lu tel quel
    {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly)) throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (%1)").arg(f.errorString()));
        const QByteArray tout = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (%1)").arg(f.errorString()));
        const QByteArray debut = tout.left(4096).toUpper();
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
        const QByteArray haut = tout.toUpper();
        VerifierStructureOfx(haut);
        dates = datesBrutes(tout, haut);
        soldes = soldesBruts(tout, haut);
        lots = lotsDeTransactions(tout, dates);
    }
    // libofx écrit ses messages sur la sortie d'erreur : l'enfant n'en a que faire.
    ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
        ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
    ofx_show_position = 0;
    Collecte c{&r, {}, !options.encodage.isEmpty() && r.encodage != QLatin1String("UTF-8"), std::move(dates), std::move(soldes)};
    auto lire = [&](const QString &fichier) {
        c.relevesVus = 0;  // chaque lot redonne tous les relevés
        LibofxContextPtr ctx = libofx_get_new_context();
        ofx_set_account_cb(ctx, surCompte, &c);
        ofx_set_statement_cb(ctx, surReleve, &c);
        ofx_set_transaction_cb(ctx, surTransaction, &c);
        const int rc = libofx_proc_file(ctx, QFile::encodeName(fichier).constData(), OFX);
        libofx_free_context(ctx);
        return rc;
    };
    int rc = 0;
    if (lots.empty()) {
        rc = lire(chemin);
    } else {
        for (const QByteArray &lot : lots) {
            QTemporaryFile f(QDir::tempPath() + QStringLiteral("/kesmar-releve-XXXXXX.ofx"));
            if (!f.open() || f.write(lot) != lot.size() || !f.flush())
                throw ErreurReleve(QStringLiteral("le fichier ne peut pas être lu (copie de travail impossible : %1)").arg(f.errorString()));
            const int un = lire(f.fileName());
            if (rc == 0) rc = un;
        }
    }
    if (r.lignes.empty() && r.comptes.empty())
        throw ErreurReleve(rc != 0 ? QStringLiteral("fichier OFX illisible ou endommagé")
                                   : QStringLiteral("ce fichier OFX ne contient aucun relevé de compte"));
    return r;
}

}  // namespace kesmar::releves
