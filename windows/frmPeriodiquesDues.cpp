// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmPeriodiquesDues.h"

#include "frmPeriodiques.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

namespace kesmar {

namespace {

// Offers the recurring operations that have fallen due, one ticked row per occurrence, and records
// what the user decides. ProposerPeriodiquesDues is the way in: it makes a cheap check, then
// builds the dialog, loads it and runs it if there are rows. Form_Load fills dues and the rows in
// the same order, and cmdEnregistrer_Click pairs them again by index to build the choices it hands
// to EnregistrerDues. Sorting or removing rows without doing the same to dues would attach ticks
// to the wrong occurrence.
enum Colonne { ColDate, ColDetails, ColCompte, ColMontant };

// Zero takes the singular as French requires: 0 and 1 give "occurrence", 2 gives "occurrences".
QString occurrences(qsizetype n) {
    return n > 1 ? QStringLiteral("%1 occurrences").arg(n) : QStringLiteral("%1 occurrence").arg(n);
}

}  // namespace

frmPeriodiquesDues::frmPeriodiquesDues(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres,
                                       QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), apresEcriture(std::move(apres)) {
    setWindowTitle(QStringLiteral("Opérations périodiques dues"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(640, 360);

    lblExplication = Etiquette(this,
                               QStringLiteral("Ces opérations périodiques sont arrivées à échéance. « Enregistrer » écrit "
                                              "les occurrences cochées ; une occurrence décochée est sautée et ne sera "
                                              "plus proposée. « Plus tard » n'écrit rien."),
                               QRect(12, 10, 616, 32));
    lblExplication->setWordWrap(true);
    lstDues = new QTreeWidget(this);
    lstDues->setGeometry(12, 48, 616, 262);
    lstDues->setRootIsDecorated(false);
    lstDues->setUniformRowHeights(true);
    lstDues->setAllColumnsShowFocus(true);
    lstDues->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Détails"), QStringLiteral("Compte"),
                              QStringLiteral("Montant")});
    lstDues->headerItem()->setTextAlignment(ColMontant, Qt::AlignRight | Qt::AlignVCenter);
    const int largeurs[] = {100, 260, 140, 90};
    // The widths total 590 out of 616; the last section of a tree header stretches by default, so
    // Montant takes what is left.
    for (int c = 0; c < 4; ++c) lstDues->setColumnWidth(c, largeurs[c]);

    lblNombre = Etiquette(this, QString(), QRect(12, 322, 420, 20));
    cmdPlusTard = Bouton(this, QStringLiteral("&Plus tard"), QRect(446, 318, 86, 26));
    cmdEnregistrer = Bouton(this, QStringLiteral("&Enregistrer"), QRect(540, 318, 88, 26));
    connect(cmdPlusTard, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdEnregistrer, &QPushButton::clicked, this, &frmPeriodiquesDues::cmdEnregistrer_Click);
    // itemChanged fires for a tick but also for a text or an alignment, which is why Form_Load
    // blocks the signals while it fills the rows.
    connect(lstDues, &QTreeWidget::itemChanged, this, &frmPeriodiquesDues::compter);
}

frmPeriodiquesDues::~frmPeriodiquesDues() = default;

// Catches nothing itself: a failed read goes up to the caller, which shows the message and does
// not open the dialog.
int frmPeriodiquesDues::Form_Load(const QDate &jour) {
    const std::vector<Periodique> liste = LirePeriodiques(bd.base());
    std::map<int, QString> comptes;
    for (const Entree &e : bd.LireComptes()) comptes.emplace(e.id, e.nom);
    // The pointers aim into liste, which is const and lives until the end of the method; they must
    // not be kept beyond it.
    std::map<std::int64_t, const Periodique *> parId;
    for (const Periodique &p : liste) parId[p.id] = &p;

    dues = CalculerDues(liste, jour);
    // Toutes les occurrences dans l'ordre des dates ; à date égale, dans l'ordre de la liste.
    std::stable_sort(dues.begin(), dues.end(), [](const Due &a, const Due &b) { return a.date < b.date; });
    // Without the blocker, each cell set below would call compter on a half-filled list. The count
    // is made once, by the explicit call after the loop.
    const QSignalBlocker bloque(lstDues);
    lstDues->clear();
    for (const Due &d : dues) {
        const Periodique &p = *parId.at(d.id);
        auto *ligne = new QTreeWidgetItem(lstDues);
        ligne->setFlags(ligne->flags() | Qt::ItemIsUserCheckable);
        // The tick lives in the date column; compter and cmdEnregistrer_Click read it from that
        // same column.
        ligne->setCheckState(ColDate, Qt::Checked);
        ligne->setText(ColDate, DateDuJour(d.date));
        ligne->setText(ColDetails, DetailsSurUneLigne(p.details));
        ligne->setToolTip(ColDetails, p.details);
        // An operation can refer to an account that is no longer in the list; its row is still
        // shown, with a placeholder for the name.
        const auto c = comptes.find(p.idCompte);
        ligne->setText(ColCompte, c != comptes.end() ? c->second : QStringLiteral("(compte disparu)"));
        ligne->setText(ColMontant, TexteMontantSigne(p));
        ligne->setTextAlignment(ColMontant, Qt::AlignRight | Qt::AlignVCenter);
    }
    compter();
    return static_cast<int>(dues.size());
}

// Recounts from the rows on each call and keeps no running total. With three rows and two ticked
// the label reads "3 occurrences dues : 2 à écrire, 1 à sauter."; with a single ticked row it
// reads "1 occurrence due, à écrire."
void frmPeriodiquesDues::compter() {
    int cochees = 0;
    for (int i = 0; i < lstDues->topLevelItemCount(); ++i)
        if (lstDues->topLevelItem(i)->checkState(ColDate) == Qt::Checked) ++cochees;
    const int n = lstDues->topLevelItemCount();
    QString t = occurrences(n) + (n > 1 ? QStringLiteral(" dues") : QStringLiteral(" due"));
    if (cochees == n) t += n > 1 ? QStringLiteral(", toutes à écrire") : QStringLiteral(", à écrire");
    else t += QStringLiteral(" : %1 à écrire, %2 à sauter").arg(cochees).arg(n - cochees);
    lblNombre->setText(t + u'.');
}

void frmPeriodiquesDues::cmdEnregistrer_Click() {
    // Unticked rows are passed too, with false, because skipping an occurrence has to be recorded
    // just like writing one.
    std::vector<Choix> choix;
    for (int i = 0; i < lstDues->topLevelItemCount(); ++i)
        choix.push_back({dues[static_cast<std::size_t>(i)], lstDues->topLevelItem(i)->checkState(ColDate) == Qt::Checked});
    BilanDues bilan;
    try {
        bilan = EnregistrerDues(bd.base(), choix);
    } catch (const ErreurBD &e) {
        // Rien n'est écrit ni sauté : la boîte reste ouverte, « Plus tard » les garde pour la prochaine fois.
        AfficherErreurBD(boites, this, QStringLiteral("Les opérations périodiques n'ont pas été enregistrées"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les opérations périodiques n'ont pas été enregistrées"), r);
        return;
    }
    // The dialog closes before the callback and the final message. The object is still usable
    // here, because exec returns to ProposerPeriodiquesDues only once this slot has finished.
    accept();
    // Called after a successful save even if no transaction was written, for instance when each
    // row was unticked. The function may be empty, hence the test.
    if (apresEcriture) apresEcriture();
    QString texte = bilan.ecrites == 0 ? QStringLiteral("Aucune transaction n'a été écrite.")
                    : bilan.ecrites == 1
                        ? QStringLiteral("La transaction a bien été enregistrée.")
                        : QStringLiteral("Les %1 transactions ont bien été enregistrées.").arg(bilan.ecrites);
    if (bilan.sautees > 0)
        texte += QStringLiteral("\n%1 sautée%2 : elle%2 ne sera%3 plus proposée%2.")
                     .arg(occurrences(bilan.sautees), bilan.sautees > 1 ? QStringLiteral("s") : QString(),
                          bilan.sautees > 1 ? QStringLiteral("nt") : QString());
    // The two counters are merged in one sentence: one occurrence in each gives "2 occurrences
    // laissées de côté".
    if (bilan.dejaPassees + bilan.ecartees > 0)
        texte += QStringLiteral("\n%1 laissée%2 de côté : une autre écriture du fichier est passée entre-temps.")
                     .arg(occurrences(bilan.dejaPassees + bilan.ecartees),
                          bilan.dejaPassees + bilan.ecartees > 1 ? QStringLiteral("s") : QString());
    // The parent carries the message, since this dialog is already hidden.
    boites.Afficher(parentWidget(), BoitesMessages::Icone::Information, QStringLiteral("Information"), texte);
}

void ProposerPeriodiquesDues(ModBD &bd, BoitesMessages &boites, QWidget *parent,
                             const std::function<void()> &apresEcriture, const QDate &jour) {
    // The two reads below share this text and the two handlers, so the user gets the same message
    // whichever one fails.
    const QString lues = QStringLiteral("Les opérations périodiques dues n'ont pas pu être lues");
    const auto echec = [&](const ErreurBD &e) { AfficherErreurBD(boites, parent, lues, e); };
    const auto refus = [&](const Refus &r) { AfficherRefus(boites, parent, lues, r); };
    // Le contrôle léger d'abord (fait à chaque démarrage) ; la boîte n'est faite, et ne lit les
    // opérations entières et les noms des comptes, que s'il y a quelque chose à montrer.
    try {
        if (LireDues(bd.base(), jour).empty()) return;
    } catch (const ErreurBD &e) {
        echec(e);
        return;
    } catch (const Refus &r) {
        refus(r);
        return;
    }
    frmPeriodiquesDues boite(bd, boites, apresEcriture, parent);
    int n = 0;
    try {
        n = boite.Form_Load(jour);
    } catch (const ErreurBD &e) {
        echec(e);
        return;
    } catch (const Refus &r) {
        refus(r);
        return;
    }
    // The count is tested again because the file is read a second time and may have changed since
    // the first check; an empty box is not shown.
    if (n > 0) boite.exec();
}

}  // namespace kesmar
