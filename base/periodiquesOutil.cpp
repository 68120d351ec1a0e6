// SPDX-License-Identifier: GPL-3.0-or-later
#include "periodiquesOutil.h"

#include "outil.h"
#include "periodiques.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <map>

namespace kesmar::outil {

namespace {

const QString kUsage = QStringLiteral("Usage : kesmar-base periodiques FICHIER [--enregistrer] [--jusqua AAAA-MM-JJ]");

// Une colonne de la sortie : ni tabulation ni saut de ligne venus des détails.
QString surUneLigne(const QString &t) {
    QString s = t;
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return s;
}

// La colonne du montant, lue par machine comme les autres sorties de l'outil : signé (« + » pour
// un dépôt), point décimal, sans groupes ni « $ ».
QString colonneMontant(const Periodique &p) {
    const double m = p.MontantSigne();
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    return (m > 0 ? QStringLiteral("+") : QString()) + c.toString(m == 0 ? 0.0 : m, 'g', 15);
}

QString pluriel(qsizetype n, const QString &un, const QString &plusieurs) {
    return n > 1 ? plusieurs.arg(n) : un.arg(n);
}

}  // namespace

int CommandePeriodiques(const QStringList &a, QTextStream &sortie) {
    // Le fichier d'abord : c'est lui que le verrou des commandes qui écrivent prend.
    if (a.isEmpty() || a[0].startsWith(QLatin1String("--"))) Refuser(kUsage, 2);
    const QString chemin = a[0];
    bool enregistrer = false;
    QDate jusqua = QDate::currentDate();
    for (qsizetype i = 1; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--enregistrer")) {
            enregistrer = true;
        } else if (a[i] == QLatin1String("--jusqua")) {
            if (i + 1 >= a.size()) Refuser(kUsage, 2);
            const QString t = a[++i];
            if (!DateValide(t)) Refuser(QStringLiteral("« %1 » n'est pas une date AAAA-MM-JJ.").arg(t), 2);
            jusqua = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        } else {
            Refuser(kUsage, 2);
        }
    }

    auto bd = OuvrirFichier(chemin);
    Base &base = bd->base();
    std::map<int, QString> comptes;
    for (const Entree &e : bd->LireComptes()) comptes.emplace(e.id, e.nom);
    const std::vector<Periodique> liste = LirePeriodiques(base);
    std::map<std::int64_t, const Periodique *> parId;
    for (const Periodique &p : liste) parId[p.id] = &p;
    const auto nomCompte = [&](int id) {
        const auto c = comptes.find(id);
        return c != comptes.end() ? c->second : QStringLiteral("(compte inexistant, id %1)").arg(id);
    };

    // Dans l'ordre des dates, comme la boîte du programme ; à date égale, dans l'ordre de la liste.
    std::vector<Due> dues = CalculerDues(liste, jusqua);
    std::stable_sort(dues.begin(), dues.end(), [](const Due &x, const Due &y) { return x.date < y.date; });
    if (!enregistrer) {
        if (liste.empty()) {
            sortie << QStringLiteral("Aucune opération périodique.") << Qt::endl;
            return 0;
        }
        sortie << QStringLiteral("id\tdétails\tcompte\tmontant\trythme\tprochaine") << Qt::endl;
        for (const Periodique &p : liste) {
            const QDate prochaine = p.Prochaine();
            sortie << p.id << u'\t' << surUneLigne(p.details) << u'\t' << surUneLigne(nomCompte(p.idCompte)) << u'\t'
                   << colonneMontant(p) << u'\t'
                   << (p.valide ? TexteRythme(p.rythme, p.ancre) : QStringLiteral("(règle illisible)")) << u'\t'
                   << (prochaine.isValid() ? DateDuJour(prochaine) : QStringLiteral("terminée")) << Qt::endl;
        }
    }
    if (dues.empty()) {
        sortie << QStringLiteral("Aucune occurrence due au %1.").arg(DateDuJour(jusqua)) << Qt::endl;
        return 0;
    }
    if (!enregistrer) {
        sortie << Qt::endl
               << pluriel(static_cast<qsizetype>(dues.size()), QStringLiteral("%1 occurrence due au %2 :"),
                          QStringLiteral("%1 occurrences dues au %2 :"))
                      .arg(DateDuJour(jusqua))
               << Qt::endl;
        for (const Due &x : dues) {
            const Periodique &p = *parId.at(x.id);
            sortie << DateDuJour(x.date) << u'\t' << surUneLigne(p.details) << u'\t' << surUneLigne(nomCompte(p.idCompte))
                   << u'\t' << colonneMontant(p) << Qt::endl;
        }
        return 0;
    }
    // Par lots (au plus kDuesMaxParOperation occurrences par opération), chacun en une écriture,
    // jusqu'à ce qu'il n'y ait plus rien de dû : une règle oubliée depuis des années est rattrapée.
    BilanDues bilan;
    // Les lots déjà faits restent écrits (chacun entier, et compté) ; celui qui a échoué est
    // annulé. La personne doit savoir où elle en est ; relancer continue sans double.
    const auto refuserApres = [&bilan](const QString &cause) {
        Refuser(QStringLiteral("Échec : %1.\n").arg(cause) +
                pluriel(bilan.ecrites, QStringLiteral("%1 occurrence déjà enregistrée avant l'erreur"),
                        QStringLiteral("%1 occurrences déjà enregistrées avant l'erreur")) +
                QStringLiteral(" ; rien d'autre n'a été écrit."));
    };
    try {
        for (std::vector<Due> lot = dues; !lot.empty(); lot = LireDues(base, jusqua)) {
            std::vector<Choix> choix;
            for (const Due &x : lot) choix.push_back({x, true});
            const BilanDues b = EnregistrerDues(base, choix);
            bilan.ecrites += b.ecrites;
            bilan.dejaPassees += b.dejaPassees;
            bilan.ecartees += b.ecartees;
            if (b.ecrites == 0) break;  // plus rien n'avance (écrit entre-temps par un autre)
        }
    } catch (const ErreurBD &e) {
        if (bilan.ecrites == 0) throw;
        refuserApres(ExpliquerErreur(e));
    } catch (const Refus &r) {
        if (bilan.ecrites == 0) throw;
        refuserApres(r.phrase());
    }
    sortie << pluriel(bilan.ecrites, QStringLiteral("%1 transaction enregistrée"),
                      QStringLiteral("%1 transactions enregistrées"))
           << QStringLiteral(" (occurrences dues au %1).").arg(DateDuJour(jusqua)) << Qt::endl;
    if (bilan.dejaPassees + bilan.ecartees > 0)
        sortie << pluriel(bilan.dejaPassees + bilan.ecartees, QStringLiteral("%1 occurrence laissée"),
                          QStringLiteral("%1 occurrences laissées"))
               << QStringLiteral(" : une autre écriture est passée entre-temps.") << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil
