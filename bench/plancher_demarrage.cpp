// SPDX-License-Identifier: GPL-3.0-or-later
// Le plancher du démarrage : une fenêtre Qt Widgets vide, du même titre, avec une étiquette.
// Ce qu'un programme Qt ne peut pas démarrer plus vite que.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow fenetre;
    fenetre.setWindowTitle(QStringLiteral("Transactions bancaires"));
    auto *etiquette = new QLabel(QStringLiteral("Montants en kesmar"), &fenetre);
    fenetre.setCentralWidget(etiquette);
    fenetre.resize(523, 316);
    fenetre.show();
    return QApplication::exec();
}
