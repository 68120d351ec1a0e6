// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification.h"

#include "derives.h"
#include "inventaire.h"
#include "fonctionsSql.h"
#include "outil.h"
#include "rapprochement.h"
#include "recherche.h"
#include "reglesOutil.h"
#include "regles.h"
#include "schema.h"
#include "sqlite.h"
#include "tablesAnnexes.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace kesmar::outil {

namespace {

// Zero takes the singular, as French wants: « 0 transaction », « 2 transactions ».
QString pluriel(qsizetype n, const QString &singulier, const QString &plurielTexte) {
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? plurielTexte : singulier);
}

// Les coches dont la transaction a disparu et les rapprochements qui ne sont plus équilibrés.
// Une table du rapprochement faite par un autre programme est dite, sans être lue.
int verifierRapprochements(Base &base, QTextStream &sortie) {
    // Both tables are tested before either is read. One foreign table is enough to leave, and the
    // 0 returned means it is mentioned without counting as a problem.
    for (const TableAnnexe *t : {&TablePointage(), &TableRapprochement()})
        if (EtatTableAnnexe(base, *t) == EtatAnnexe::Etrangere) {
            sortie << QStringLiteral("  rapprochement : ") << MessageTableEtrangere(*t) << Qt::endl;
            return 0;
        }
    int problemes = 0;
    // Each orphan tick counts as one problem, even those that EcrireDefauts leaves out of its
    // shortened list.
    const std::vector<std::int64_t> orphelines = PointagesSansTransaction(base);
    if (!orphelines.empty()) {
        Defaut d{QStringLiteral("coche de rapprochement dont la transaction n'existe plus"), orphelines};
        EcrireDefauts({d}, sortie, QStringLiteral("  "));
        problemes += static_cast<int>(orphelines.size());
    }
    const std::vector<Rapprochement> tous = LireTousLesRapprochements(base);
    QStringList faux;
    for (const Rapprochement &r : tous)
        if (!r.equilibre())
            faux << QStringLiteral("    compte %1, relevé du %2 : %3")
                        .arg(r.idCompte)
                        .arg(r.dateReleve, EtatRapprochement(r));
    // A file without any reconciliation prints nothing here, rather than claiming that all of them
    // balance.
    if (!tous.empty() && faux.isEmpty())
        sortie << QStringLiteral("  rapprochements : ")
               << pluriel(static_cast<qsizetype>(tous.size()), QStringLiteral("rapprochement"),
                          QStringLiteral("rapprochements"))
               << QStringLiteral(", tous équilibrés") << Qt::endl;
    if (!faux.isEmpty()) {
        sortie << QStringLiteral("  rapprochements qui ne sont plus équilibrés :") << Qt::endl;
        for (const QString &l : faux) sortie << l << Qt::endl;
        problemes += static_cast<int>(faux.size());
    }
    return problemes;
}

}  // namespace

// The count printed is the full one, only the list of keys is cut: 53 keys give « 53 transactions
// », the first 50 numbers, then « et 3 autres ». Verifier does its own counting of problems; this
// function only writes.
void EcrireDefauts(const std::vector<Defaut> &defauts, QTextStream &sortie, const QString &retrait) {
    constexpr std::size_t kMontrees = 50;
    for (const Defaut &d : defauts) {
        QStringList cles;
        for (std::size_t k = 0; k < d.cles.size() && k < kMontrees; ++k) cles << QString::number(d.cles[k]);
        QString liste = cles.join(QStringLiteral(", "));
        if (d.cles.size() > kMontrees) liste += QStringLiteral(" et %1 autres").arg(d.cles.size() - kMontrees);
        sortie << retrait << d.libelle << QStringLiteral(" : ")
               << pluriel(static_cast<qsizetype>(d.cles.size()), QStringLiteral("transaction"),
                          QStringLiteral("transactions"))
               << QStringLiteral(" (IndexTransaction ") << liste << QStringLiteral(")") << Qt::endl;
    }
}

namespace {

// Les phrases d'une famille de données dérivées (accords compris).
struct Phrases {
    QString nom;          // « index de recherche »
    QString pasLaNotre;   // « n'est pas l'index de recherche de kesmar »
    QString sans;         // ce que fait le programme sans elle
    QString absente, faite, incomplete, refaite, etaitIncomplete, pronom, sansPronom;
    QString unite, unites, suivie;  // « 1 ligne ne suit plus la table »
};

// The strings fill Phrases by position. All its fields are QString, so two values swapped here, or
// a field moved in the struct, would still compile and give wrong sentences.
Phrases phrases(Famille f) {
    switch (f) {
    case Famille::Recherche:
        return {LibelleFamille(f), QStringLiteral("n'est pas l'index de recherche de kesmar"),
                QStringLiteral("la recherche lit toutes les lignes"), QStringLiteral("absent"), QStringLiteral("fait"),
                QStringLiteral("incomplet ou d'une ancienne forme"), QStringLiteral("refait"),
                QStringLiteral("il était incomplet ou d'une ancienne forme"), QStringLiteral("le"), QStringLiteral("lui"),
                QStringLiteral("ligne"), QStringLiteral("lignes"), QStringLiteral("la table")};
    case Famille::Sommes:
        return {LibelleFamille(f), QStringLiteral("n'est pas celle des sommes des graphiques de kesmar"),
                QStringLiteral("le solde des graphiques relit toutes les transactions"), QStringLiteral("absentes"),
                QStringLiteral("faites"), QStringLiteral("incomplètes ou d'une ancienne forme"), QStringLiteral("refaites"),
                QStringLiteral("elles étaient incomplètes"), QStringLiteral("les"), QStringLiteral("elles"),
                QStringLiteral("jour"), QStringLiteral("jours"), QStringLiteral("les transactions")};
    // Totaux is handled after the switch, which gives the function a return on every path.
    case Famille::Totaux: break;
    }
    return {LibelleFamille(f), QStringLiteral("n'est pas celle des totaux des comptes de kesmar"),
            QStringLiteral("le panneau des montants relit toutes les transactions"), QStringLiteral("absents"),
            QStringLiteral("faits"), QStringLiteral("incomplets ou d'une ancienne forme"), QStringLiteral("refaits"),
            QStringLiteral("ils étaient incomplets ou d'une ancienne forme"), QStringLiteral("les"), QStringLiteral("eux"),
            QStringLiteral("total"), QStringLiteral("totaux"), QStringLiteral("les transactions")};
}

// Une famille de données dérivées : présente et à jour, lue aux noms de ses déclencheurs (faite
// et remplie dans une même écriture, elle suit ensuite les transactions) ; « complet » la
// recompte aussi ligne à ligne (une table écrite à côté de ses déclencheurs). --reparer la fait
// ou la refait, ses anciens déclencheurs remplacés par ceux d'aujourd'hui.
int verifierFamille(Base &base, Famille f, bool reparer, bool complet, QTextStream &sortie) {
    // Returns 0 or 1 for the whole family, never the number of lines out of step. A family that
    // has just been made or rebuilt returns 0, so the total of Verifier counts what is left after
    // the repair.
    const Phrases p = phrases(f);
    const QString commande = QStringLiteral(" (« kesmar-base verifier --reparer FICHIER » %1 refait)").arg(p.pronom);
    // Creation runs in one transaction, with valider() last: if CreerFamille throws, the
    // validation is not reached.
    const auto refaire = [&] {
        TransactionBD tr(base);
        CreerFamille(base, f);
        tr.valider();
    };
    // Builds the sentence on lines out of step, in the present for a finding and in the past once
    // repaired. For the search index, 3 gives « 3 lignes ne suivent plus la table », and 1 after a
    // repair gives « 1 ligne ne suivait plus la table ».
    const auto ecarts = [&](std::int64_t n, bool passe) {
        const QString verbe = n > 1 ? (passe ? QStringLiteral("ne suivaient") : QStringLiteral("ne suivent"))
                                    : (passe ? QStringLiteral("ne suivait") : QStringLiteral("ne suit"));
        return QStringLiteral("%1 %2 %3 plus %4").arg(n).arg(n > 1 ? p.unites : p.unite, verbe, p.suivie);
    };
    switch (EtatFamille(base, f)) {
    // A table of the same name made by something else is left alone even with --reparer, since
    // rebuilding would touch data that is not ours. It therefore stays a problem on each run.
    case EtatIndex::Etranger:
        sortie << QStringLiteral("  la table « %1 » %2 (elle a sans doute été faite par un autre programme) : %3")
                      .arg(TableFamille(f), p.pasLaNotre, p.sans)
               << Qt::endl;
        return 1;
    case EtatIndex::Absent:
        // Asked before the repair option: where the family cannot exist there is nothing to
        // repair, so its absence is not counted.
        if (!FamillePossible(base, f)) {
            sortie << QStringLiteral("  %1 : impossible sur ce fichier (IndexTransaction n'est pas la seule clé de la "
                                     "table, ou SQLite n'a pas FTS5) ; %2")
                          .arg(p.nom, p.sans)
                   << Qt::endl;
            return 0;
        }
        if (!reparer) {
            sortie << QStringLiteral("  %1 %2 (« kesmar-base verifier --reparer FICHIER » %3 fait ; sans %4, %5)")
                          .arg(p.nom, p.absente, p.pronom, p.sansPronom, p.sans)
                   << Qt::endl;
            return 1;
        }
        refaire();
        sortie << QStringLiteral("  %1 %2").arg(p.nom, p.faite) << Qt::endl;
        return 0;
    // Unlike the absent case, possibility is not tested again here: the family is rebuilt directly
    // when --reparer is given.
    case EtatIndex::Incomplet:
        if (!reparer) {
            sortie << QStringLiteral("  %1 %2 : %3").arg(p.nom, p.incomplete, p.sans) << commande << Qt::endl;
            return 1;
        }
        refaire();
        sortie << QStringLiteral("  %1 %2 (%3)").arg(p.nom, p.refaite, p.etaitIncomplete) << Qt::endl;
        return 0;
    case EtatIndex::Pret: break;
    }
    // The state Pret rests on the triggers alone, which makes for a quick answer. --reparer goes
    // on to the recount even without complet; otherwise a table with the right triggers but wrong
    // contents would never be rebuilt.
    if (!complet && !reparer) {
        sortie << QStringLiteral("  %1 : à jour").arg(p.nom) << Qt::endl;
        return 0;
    }
    const std::int64_t n = EcartsFamille(base, f);
    if (n == 0) {
        sortie << QStringLiteral("  %1 : à jour (recompté ligne à ligne)").arg(p.nom) << Qt::endl;
        return 0;
    }
    if (!reparer) {
        sortie << QStringLiteral("  %1 : %2").arg(p.nom, ecarts(n, false)) << commande << Qt::endl;
        // One problem whatever n is; the sentence gives the number.
        return 1;
    }
    // n was counted before this rebuild, hence the past tense in the message. The family is not
    // recounted afterwards.
    refaire();
    sortie << QStringLiteral("  %1 %2 (%3)").arg(p.nom, p.refaite, ecarts(n, true)) << Qt::endl;
    return 0;
}

}  // namespace

// Returns the number of problems left. The order matters: integrity, then tables and columns, each
// ending the check when it fails, so that the later steps read, and with --reparer write, only in
// a file whose structure has passed. Repairs cover the indexes, the derived families and what the
// file has learned; the other findings are only reported.
int Verifier(const QString &chemin, bool reparer, bool complet, QTextStream &sortie) {
    if (!QFileInfo(chemin).isFile()) Refuser(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(chemin));
    Base base(chemin);
    EnregistrerFonctions(base);  // MontantSigne : les sommes des rapprochements
    QStringList integrite;
    try {
        integrite = LireIntegrite(base);
    } catch (const ErreurBD &e) {
        // SQLite keeps the primary code in the low byte of an extended one, so the mask catches
        // the variants too: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
        if ((e.code() & 0xff) == SQLITE_NOTADB)
            Refuser(QStringLiteral("Le fichier « %1 » n'est pas un fichier de données kesmar (ce n'est pas une base SQLite).")
                        .arg(chemin));
        // Any other error, such as a locked file, says nothing about the state of the data and
        // goes up to the caller.
        if ((e.code() & 0xff) != SQLITE_CORRUPT) throw;
        // Damage bad enough to stop the check itself becomes a one-line report and follows the
        // same path as the faults SQLite lists.
        integrite = QStringList{e.message()};
    }

    int problemes = 0;
    sortie << QStringLiteral("Vérification de « %1 »").arg(chemin) << Qt::endl;
    // A sound file gives the single line « ok »; the whole list is compared, so « ok » among other
    // lines would not pass.
    if (integrite == QStringList{QStringLiteral("ok")}) {
        sortie << QStringLiteral("  intégrité : bonne") << Qt::endl;
    } else {
        problemes += static_cast<int>(integrite.size());
        sortie << QStringLiteral("  intégrité : le fichier est endommagé") << Qt::endl;
        // At most 20 messages are printed, but all are counted: 35 messages show 20 lines and add
        // 35 problems.
        for (qsizetype k = 0; k < integrite.size() && k < 20; ++k) sortie << QStringLiteral("    ") << integrite[k] << Qt::endl;
        // Un fichier endommagé n'est pas lu plus avant : ses lignes pourraient être fausses.
        sortie << QStringLiteral("  (remettez une copie en place : kesmar-base restaurer COPIE FICHIER)") << Qt::endl;
        return problemes;
    }

    // Tables et colonnes, toutes nommées quand elles manquent.
    const QStringList manques = ManquesDuSchema(base);
    if (manques.isEmpty()) {
        sortie << QStringLiteral("  tables et colonnes : complètes") << Qt::endl;
    } else {
        problemes += static_cast<int>(manques.size());
        for (const QString &m : manques) sortie << QStringLiteral("  ") << m << Qt::endl;
        sortie << QStringLiteral("  (le programme ne peut pas ouvrir ce fichier)") << Qt::endl;
        // Stops here because the steps below query these tables and columns.
        return problemes;
    }

    // Index : sans eux, le résumé et la liste relisent toute la table.
    const QStringList absents = IndexAbsents(base);
    if (absents.isEmpty()) {
        sortie << QStringLiteral("  index : tous présents") << Qt::endl;
    } else if (reparer) {
        // The missing indexes are added in one transaction, and the names printed are those
        // AjouterIndexManquants says it added.
        TransactionBD tr(base);
        const QStringList ajoutes = AjouterIndexManquants(base);
        tr.valider();
        sortie << QStringLiteral("  index ajoutés : ") << ajoutes.join(QStringLiteral(", ")) << Qt::endl;
    } else {
        // One problem for the whole list, however many indexes are absent.
        ++problemes;
        sortie << QStringLiteral("  index absents : ") << absents.join(QStringLiteral(", "))
               << QStringLiteral(" (« kesmar-base verifier --reparer FICHIER » les ajoute)") << Qt::endl;
    }

    // Le nombre de lignes de chaque table : ce que le fichier contient, d'un coup d'œil.
    {
        QStringList tables;
        for (const LignesTable &t : LignesDesTables(base)) tables << QStringLiteral("%1 %2").arg(t.table).arg(t.lignes);
        sortie << QStringLiteral("  lignes par table : ") << tables.join(QStringLiteral(", ")) << Qt::endl;
    }

    // Each family adds 0 or 1, and the same two options then go to the check on what was learned.
    for (const Famille f : kFamilles) problemes += verifierFamille(base, f, reparer, complet, sortie);
    problemes += VerifierApprentissage(base, reparer, complet, sortie);

    // La catégorie 0 veut dire « aucune catégorie » : une vraie catégorie de cet id se confond avec elle.
    if (CategorieZeroPresente(base)) {
        // Reported even with --reparer, which does not change this category.
        ++problemes;
        sortie << QStringLiteral("  une catégorie a l'id 0, qui veut dire « aucune catégorie »") << Qt::endl;
    }

    const std::int64_t total = NombreTransactions(base);
    const auto defauts = ChercherDefauts(base);
    if (defauts.empty()) {
        sortie << QStringLiteral("  transactions : ")
               << pluriel(total, QStringLiteral("transaction"), QStringLiteral("transactions"))
               << QStringLiteral(", toutes montrées telles qu'elles sont") << Qt::endl;
    } else {
        sortie << QStringLiteral("  transactions que le programme ne peut pas montrer telles qu'elles sont :") << Qt::endl;
        EcrireDefauts(defauts, sortie, QStringLiteral("    "));
        // Counted by key, so a transaction listed under two defects would count twice. The total
        // read above serves only the sentence of the case without defects.
        for (const Defaut &d : defauts) problemes += static_cast<int>(d.cles.size());
    }
    // Comes last and takes no repair option: unbalanced reconciliations and orphan ticks are left
    // for the user to settle.
    problemes += verifierRapprochements(base, sortie);
    return problemes;
}

}  // namespace kesmar::outil
